#pragma once
#include <algorithm>
#include <vector>

namespace tavora {

// A reader stops once an archive's total size is reached, so an empty file stored last would
// never come out again: empty files go first, every group keeping its order.
template <typename Entry, typename IsEmpty>
void PutEmptyFilesFirst(std::vector<Entry>& entries, IsEmpty is_empty) {
  std::stable_partition(entries.begin(), entries.end(), is_empty);
}

}  // namespace tavora
