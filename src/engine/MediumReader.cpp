#include "engine/MediumReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "archive/MediumChecksums.h"
#include "archive/SegmentFormat.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"
#include "platform/ScopeExit.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"

namespace tavora {

// The component with the two things a reader of ours needs from inside it: the byte count of
// the entry just expanded, and a free-space query that a test can replace.
class MediumReader::Component final : public TSegCompEZ {
 public:
  Component(Prompts& prompts, MediumReader& owner) : TSegCompEZ(prompts), owner_(owner) {}
  int32_t& BytesWritten() { return Work().bytes_written; }
  double FolderFreeBytes(const std::string& path) override {
    return owner_.FolderFreeBytes ? owner_.FolderFreeBytes(path) : TSegCompEZ::FolderFreeBytes(path);
  }

 private:
  MediumReader& owner_;
};

namespace {

// The place a stored name was proposed at: the template's folder and the name, or the name
// alone when it starts at a root.
std::string ProposedPath(const std::string& target_dir, const std::string& name) {
  return !name.empty() && name[0] == '\\' ? name : target_dir + name;
}

// Expands to nowhere, keeping the SHA-256 of what passed.
class HashingStream : public TNullStream {
 public:
  int32_t Write(const void* buffer, int32_t count) override {
    if (count > 0) sum_.Update(buffer, static_cast<size_t>(count));
    return TNullStream::Write(buffer, count);
  }
  std::string HexDigest() { return sum_.HexDigest(); }

 private:
  Sha256 sum_;
};

}  // namespace

namespace {

// A name as a 64-bit hash of its folded form: kept instead of the name where thousands are
// kept, and looked up sorted. Two names unlike with one hash (a chance of about n^2 / 2^65) count
// as one.
uint64_t NameHash(std::string_view name) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a, then mixed
  for (const char c : winpath::ToUpper(name)) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

bool HasHash(const std::vector<uint64_t>& sorted, uint64_t hash) {
  return std::binary_search(sorted.begin(), sorted.end(), hash);
}

// The names of a listing kept as one text, each ended by a zero byte.
std::vector<std::string_view> NamesOf(const std::string& text) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\0', at);
    names.emplace_back(text.data() + at, end - at);
    at = end + 1;
  }
  return names;
}

}  // namespace

// An archive of the set being expanded by its own component.
struct MediumReader::Job {
  size_t index = 0;
  std::string templ;
  std::string target_dir;
  TemporaryFile copy;
  std::string names;             // of the listing, each ended by a zero byte
  std::vector<uint64_t> wanted;  // NameHash of every listed name, sorted
  std::vector<uint64_t> keys;    // NameHash of the WriteKey of every listed name, sorted
  bool any_key = false;          // a listed name whose key is ""
  ArchiveState state;
  std::vector<std::string> unreached;
  std::atomic<int32_t> percent{0};
  std::atomic<bool> stop{false};
  bool done = false;  // under mutex_
  std::exception_ptr error;
  std::thread thread;

  // Whether this archive may write a file that other writes too.
  bool SharesANameWith(const Job& other) const {
    if (any_key || other.any_key) return true;
    // Two hashes alike for two keys unlike only make the archives wait.
    auto a = keys.begin();
    auto b = other.keys.begin();
    while (a != keys.end() && b != other.keys.end()) {
      if (*a == *b) return true;
      if (*a < *b)
        ++a;
      else
        ++b;
    }
    return false;
  }
};

MediumReader::MediumReader(Prompts& prompts) : component_(std::make_unique<Component>(prompts, *this)) {
  Wire();
}

MediumReader::~MediumReader() {
  StopJobs(0);
  JoinJobs();
}

unsigned DefaultJobs() {
  return std::max(1U, std::thread::hardware_concurrency());
}

TSegCompEZ& MediumReader::Reader() {
  return *component_;
}

void MediumReader::SetLocation(const std::string& seg_dir, const std::string& base_name,
                               const std::string& temp_dir) {
  component_->SetSegBaseName(base_name);
  component_->SetSegDir(seg_dir);
  component_->SetSegTmpDir(temp_dir);
}

void MediumReader::SetVolumes(std::shared_ptr<MediumVolumes> volumes) {
  volumes_ = std::move(volumes);
}

MediumVolumes& MediumReader::Volumes() {
  if (!volumes_) {
    volumes_ = std::make_shared<MediumVolumes>();
    volumes_->AddVolume(FolderVolume(component_->SegDir(), component_->SegDir()));
  }
  return *volumes_;
}

void MediumReader::Wire() {
  TSegCompEZ& reader = *component_;
  // No folder prompt of the component's own: a reader of ours knows where the medium is, and a
  // missing segment is asked for by the component's retry dialog.
  reader.SegPopUp = false;
  reader.ProcessMessages = [this] {
    if (OnChunk) OnChunk();
  };
  reader.OnSegBefore = [this](TSegMode, const std::string&, uint16_t number) {
    segments_ = std::max<int>(segments_, number);
    CheckSegmentWanted(number);
    if (OnSegment) OnSegment(number);
  };
  reader.OnSegBeforeExpand = [this](TSegArcList& list) {
    const bool keep = static_cast<bool>(OnArchiveDone);
    for (const auto& arc : list)
      reports_.push_back({arc->Template, arc->Kind, keep ? arc->Files : StringList{}, {}, {}, {}});
    if (OnArchives) OnArchives(list);
    if (!keep) KeepListingsCompact(list);
  };
  reader.OnSegShowProgress = [this](int32_t percent) { ShowProgress(percent); };
  reader.OnShowProgress = [this](int32_t& percent) { ShowProgress(100 + std::clamp(percent, 0, 100)); };
  reader.OnCheckFile = [this](std::string& path, TCProcessMode) {
    FinishEntry(state_, component_->BytesWritten());
    PlaceEntry(state_, path, current_);
    // Stays -1 unless the decoder runs for this entry: a skipped file, or one that could not
    // be created, wrote nothing to be measured.
    component_->BytesWritten() = -1;
  };
  // An entry of the custom method has no decoder here: it writes nothing, which the size check
  // then reports instead of passing an empty file whose checksum of nothing matched.
  reader.OnExpand = [this](TStream&, TStream&, int32_t, int32_t, const std::string&, int32_t& checksum) {
    checksum = 0;
    component_->BytesWritten() = 0;
  };
  reader.OnSegAfterArchive = [this](const TSegArcHeader&, const std::string&) {
    FinishEntry(state_, component_->BytesWritten());
    CheckSizesOfArchive(state_, *component_, component_->TempArchivePath());
    if (current_ < reports_.size()) {
      MediumArchiveReport& report = reports_[current_];
      report.unreached = Unreached(
          report.templ, std::vector<std::string_view>(report.listed.begin(), report.listed.end()), state_);
      if (OnArchiveDone) OnArchiveDone(report);
    }
    state_ = {};
    ++current_;
  };
}

void MediumReader::PlaceEntry(ArchiveState& state, std::string& path, size_t archive) {
  const std::string stored = path;
  if (archive < reports_.size()) {
    const std::string folder = winpath::FolderPart(reports_[archive].templ);
    state.reached.push_back(NameHash(stored.starts_with(folder) ? stored.substr(folder.size()) : stored));
  }
  state.entry_open = true;
  const auto at = static_cast<uint32_t>(state.text.size());
  state.text.append(stored).push_back('\0');
  state.placed.push_back({at, at, -1});
  if (OnPlaceFile) OnPlaceFile(path, stored, archive);
  if (path != stored) {
    state.placed.back().path = static_cast<uint32_t>(state.text.size());
    state.text.append(path).push_back('\0');
  }
}

std::vector<std::string> MediumReader::Unreached(const std::string& templ,
                                                 const std::vector<std::string_view>& listed,
                                                 ArchiveState& state) const {
  std::sort(state.reached.begin(), state.reached.end());
  std::vector<std::string> problems;
  for (const std::string_view name : listed)
    if (!name.empty() && !HasHash(state.reached, NameHash(name)))
      problems.push_back(templ + ": " + std::string(name) +
                         ": listed in the directory but not in the archive");
  return problems;
}

void MediumReader::ShowProgress(int32_t within_archive) {
  if (!OnProgress || reports_.empty()) return;
  if (!component_->OnSegArchiveCopied || Jobs <= 1) {
    if (current_ >= reports_.size()) return;
    OnProgress(static_cast<int64_t>(current_) * 200 + within_archive,
               static_cast<int64_t>(reports_.size()) * 200, reports_[current_].templ);
    return;
  }
  // Handed over: each archive counts 200 once read, and 100 with its share of the expansion
  // while in flight; the one being copied counts its share of the copy.
  int64_t done = static_cast<int64_t>(finished_) * 200 + within_archive;
  for (const auto& job : jobs_) done += 100 + job->percent.load(std::memory_order_relaxed);
  if (done <= shown_progress_) return;
  shown_progress_ = done;
  OnProgress(done, static_cast<int64_t>(reports_.size()) * 200,
             reports_[std::min(current_, reports_.size() - 1)].templ);
}

void MediumReader::FinishEntry(ArchiveState& state, int32_t written) {
  if (!state.entry_open) return;
  state.entry_open = false;
  state.placed.back().written = written;
}

void MediumReader::CheckSizesOfArchive(ArchiveState& state, TCompress& reader,
                                       const std::string& archive_path) {
  const std::vector<PlacedEntry>& placed = state.placed;
  if (placed.empty()) return;
  // The entries in archive order; the placed ones are found in the same order.
  TArchiveListing listing;
  reader.ListArchiveFile(archive_path, listing);
  // Still the archive's target folder: the component calls this before it moves on.
  const std::string target_dir = reader.TargetPath();
  size_t at = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const PlacedEntry& entry = placed[i];
    while (at < listing.size() && ProposedPath(target_dir, listing[at].Name) != state.Stored(entry)) ++at;
    if (at == listing.size()) return;
    const int32_t declared = listing[at++].Info.ExpandedSize;
    if (entry.written < 0 || entry.written == declared) continue;
    // A file that a later entry of the archive wrote again is that entry's; any other goes
    // with its entry when the owner does not want cut files.
    const bool rewritten =
        std::any_of(placed.begin() + static_cast<std::ptrdiff_t>(i) + 1, placed.end(),
                    [&](const PlacedEntry& later) { return state.Path(later) == state.Path(entry); });
    const std::string stored(state.Stored(entry));
    if (reader.RemovePartialFile && !rewritten && !state.Path(entry).empty()) DeleteFile(state.Path(entry));
    throw EMediumEntry(stored, stored + ": expanded to " + std::to_string(entry.written) + " bytes, not " +
                                   std::to_string(declared));
  }
}

void MediumReader::ClearLists() {
  component_->SegArcList.ClearArcs();
  component_->ClearSegSource();
}

// ---------------------------------------------------------------------------------------------
// Archives handed over to components of their own.

namespace {

// Asked of a job to stop: it ends without an error of its own.
struct JobStopped {};

// The name a stored name is written under, folded, as far as the order of writes goes: its last
// part. A name whose last part names no file is written nowhere or anywhere: "" stands for it,
// and waits for everything in flight.
std::string WriteKey(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  const std::string_view part = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (part.empty() || part == "." || part == "..") return {};
  return winpath::ToUpper(part);
}

}  // namespace

// A failure of a job, with the state of its archive for naming the entry.
struct MediumReader::JobFailed {
  std::exception_ptr error;
  ArchiveState state;
};

// The component a job expands its archive with: the owner's settings and free-space query.
class MediumReader::Expander final : public TCompress {
 public:
  explicit Expander(MediumReader& owner) : owner_(owner) {}
  int32_t& BytesWritten() { return Work().bytes_written; }
  double FolderFreeBytes(const std::string& path) override {
    return owner_.FolderFreeBytes ? owner_.FolderFreeBytes(path) : TCompress::FolderFreeBytes(path);
  }
  double DriveFreeBytes(int drive) override { return owner_.component_->DriveFreeBytes(drive); }

 private:
  MediumReader& owner_;
};

void MediumReader::KeepListingsCompact(TSegArcList& list) {
  listings_.assign(list.size(), {});
  for (size_t i = 0; i < list.size(); ++i) {
    for (const std::string& name : list[i]->Files) {
      listings_[i] += name;
      listings_[i] += '\0';
    }
    listings_[i].shrink_to_fit();
    list[i]->Files = {};
  }
  component_->OnSegArchiveCopied = [this](TSegArc& arc, const TSegArcHeader&, TemporaryFile copy) {
    HandOver(arc, std::move(copy));
  };
}

void MediumReader::HandOver(TSegArc& arc, TemporaryFile copy) {
  auto job = std::make_unique<Job>();
  job->index = current_;
  job->templ = arc.Template;
  job->target_dir = arc.TargetDir;
  job->copy = std::move(copy);
  if (current_ < listings_.size()) job->names = std::move(listings_[current_]);
  for (const std::string_view name : NamesOf(job->names)) {
    job->wanted.push_back(NameHash(name));
    const std::string key = WriteKey(name);
    if (key.empty())
      job->any_key = true;
    else
      job->keys.push_back(NameHash(key));
  }
  std::sort(job->wanted.begin(), job->wanted.end());
  std::sort(job->keys.begin(), job->keys.end());
  if (Jobs <= 1) {
    // On this thread, as the component would: the archive is read before the next is copied.
    RunJob(*job);
    if (job->error) throw JobFailed{job->error, std::move(job->state)};
    reports_[job->index].unreached = std::move(job->unreached);
    ++finished_;
    ++current_;
    return;
  }
  ++current_;
  // At most Jobs in flight, and none beside an earlier one that may write the same name.
  for (;;) {
    Reap();
    if (AnyFailed()) FailFromJobs();
    bool waits = jobs_.size() >= Jobs;
    for (const auto& earlier : jobs_) waits = waits || job->SharesANameWith(*earlier);
    if (!waits) break;
    WaitAWhile();
  }
  Job& started = *job;
  jobs_.push_back(std::move(job));
  const WorkerSignalMask no_signals;  // Ctrl-C stays with the reading thread
  started.thread = std::thread([this, &started] { RunJob(started); });
}

void MediumReader::RunJob(Job& job) {
  try {
    Expand(job);
  } catch (const JobStopped&) {
  } catch (...) {
    job.error = std::current_exception();
  }
  // The archive's copy goes with its job, on the job's thread.
  job.copy.Remove();
  // The keys stay: the reading thread compares them until it lets go of the job.
  job.names = {};
  job.wanted = {};
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job.done = true;
  }
  job_done_.notify_all();
}

void MediumReader::Expand(Job& job) {
  const bool inline_job = Jobs <= 1;
  Expander expander(*this);
  const TSegCompEZ& settings = *component_;
  expander.Key = settings.Key;
  expander.ExceptionOnFileError = settings.ExceptionOnFileError;
  expander.CheckSpaceBeforeExpand = settings.CheckSpaceBeforeExpand;
  expander.RemovePartialFile = settings.RemovePartialFile;
  expander.OnRecognize = settings.OnRecognize;
  expander.MakeDirectories = true;
  expander.SetTargetPath(job.target_dir);
  auto check_stop = [&job] {
    if (job.stop.load(std::memory_order_relaxed)) throw JobStopped{};
  };
  expander.OnCheckFile = [&](std::string& path, TCProcessMode) {
    check_stop();
    FinishEntry(job.state, expander.BytesWritten());
    // Only the names the directory lists, as the component's own selection would: the stored
    // name is the proposal without the target folder, or the whole of a rooted one.
    const std::string_view proposal = path;
    const std::string_view target = expander.TargetPath();
    const bool listed =
        HasHash(job.wanted, NameHash(proposal)) ||
        (proposal.starts_with(target) && HasHash(job.wanted, NameHash(proposal.substr(target.size()))));
    if (!listed) {
      path.clear();
      return;
    }
    PlaceEntry(job.state, path, job.index);
    expander.BytesWritten() = -1;
  };
  expander.OnExpand = [&expander](TStream&, TStream&, int32_t, int32_t, const std::string&,
                                  int32_t& checksum) {
    checksum = 0;
    expander.BytesWritten() = 0;
  };
  expander.OnShowProgress = [&](int32_t& percent) {
    check_stop();
    job.percent.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
    if (inline_job) ShowProgress(100 + std::clamp(percent, 0, 100));
  };
  expander.ExpandArchiveFile(job.copy.Path(), nullptr);
  FinishEntry(job.state, expander.BytesWritten());
  CheckSizesOfArchive(job.state, expander, job.copy.Path());
  job.unreached = Unreached(job.templ, NamesOf(job.names), job.state);
  job.state = {};
}

void MediumReader::Reap() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    Job& job = **it;
    if (!job.done || job.error) {
      ++it;
      continue;
    }
    job.thread.join();
    reports_[job.index].unreached = std::move(job.unreached);
    ++finished_;
    it = jobs_.erase(it);
  }
}

void MediumReader::WaitAWhile() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    job_done_.wait_for(lock, std::chrono::milliseconds(40), [this] {
      return std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->done; });
    });
  }
  if (OnChunk) OnChunk();
  ShowProgress(0);
}

void MediumReader::StopJobs(size_t after) {
  for (const auto& job : jobs_)
    if (job->index >= after) job->stop = true;
}

void MediumReader::JoinJobs() {
  for (const auto& job : jobs_)
    if (job->thread.joinable()) job->thread.join();
}

bool MediumReader::AnyFailed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->done && job->error; });
}

void MediumReader::FailFromJobs() {
  // The archives before the first that failed would have been read whole: they finish, and one
  // of them that fails too is the one to report; those after it stop.
  auto first_failed = [this]() -> Job* {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& job : jobs_)
      if (job->done && job->error) return job.get();
    return nullptr;
  };
  Job* failed = first_failed();
  for (;;) {
    StopJobs(failed->index + 1);
    bool earlier_running = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& job : jobs_)
        earlier_running = earlier_running || (job->index < failed->index && !job->done);
    }
    if (!earlier_running) break;
    std::unique_lock<std::mutex> lock(mutex_);
    job_done_.wait_for(lock, std::chrono::milliseconds(40));
    lock.unlock();
    failed = first_failed();
  }
  StopJobs(0);
  JoinJobs();
  JobFailed failure{failed->error, std::move(failed->state)};
  jobs_.clear();
  throw failure;
}

void MediumReader::SettleJobs(std::exception_ptr error) {
  // Every archive in flight comes before the one the reading thread failed on: they finish as
  // they would have, unless the user interrupted.
  bool interrupted = false;
  if (error) try {
      std::rethrow_exception(error);
    } catch (const Interrupted&) {
      interrupted = true;
    } catch (...) {
    }
  if (interrupted) {
    StopJobs(0);
    JoinJobs();
    jobs_.clear();
    return;
  }
  for (;;) {
    Reap();
    if (AnyFailed()) FailFromJobs();
    if (jobs_.empty()) break;
    // Messages, interruption and progress go on while the last archives are read.
    try {
      WaitAWhile();
    } catch (...) {
      StopJobs(0);
      JoinJobs();
      jobs_.clear();
      throw;
    }
  }
  if (!error && Jobs > 1) ShowProgress(0);  // the bar ends full
}

void MediumReader::Run() {
  reports_.clear();
  state_ = {};
  listings_.clear();
  jobs_.clear();
  finished_ = 0;
  shown_progress_ = -1;
  current_ = 0;
  segments_ = 0;
  component_->OnSegArchiveCopied = nullptr;
  component_->SetVolumes(&Volumes());
  component_->SetAskForVolume(OnAskForVolume);
  const ScopeExit hand_back([this] {
    component_->OnSegArchiveCopied = nullptr;
    listings_ = {};
  });
  try {
    try {
      component_->Expand();
      // The set is read: what is still in flight finishes.
      SettleJobs(nullptr);
    } catch (const JobFailed&) {
      throw;
    } catch (...) {
      SettleJobs(std::current_exception());
      throw;
    }
  } catch (JobFailed& failed) {
    Explain(failed.error, failed.state);
  } catch (...) {
    Explain(std::current_exception(), state_);
  }
}

void MediumReader::Explain(std::exception_ptr failure, ArchiveState& state) {
  try {
    std::rethrow_exception(failure);
  } catch (const EMediumEntry& error) {
    // An entry that fails after a segment cut short was read past its cut: the cut is the fault.
    if (const std::string cut = ShortSegment(); !cut.empty())
      throw EMediumDamage(cut + " (" + error.what() + ")");
    throw;
  } catch (const Interrupted&) {
    throw;  // the user's, not the entry's
  } catch (const EMediumDamage&) {
    throw;
  } catch (const std::exception& error) {
    const std::string message = error.what();
    const bool aborted = message == segmsg::kAborted;
    if (!aborted)
      if (const std::string cut = ShortSegment(); !cut.empty())
        throw EMediumDamage(cut + " (" + message + ")");
    // A dialog for a disk that is there but carries another number was given up on: say so.
    if (aborted)
      if (const std::string swapped = SwappedSegment(); !swapped.empty()) throw EMediumDamage(swapped);
    if (!state.entry_open) throw;
    // The entry being expanded failed: say which one, unless the message does already. The
    // component's message comes first, as readers of the reason know it.
    const std::string stored(state.Stored(state.placed.back()));
    const std::string path(state.Path(state.placed.back()));
    const bool named = message.find(stored) != std::string::npos ||
                       (!path.empty() && message.find(path) != std::string::npos);
    state.entry_open = false;
    throw EMediumEntry(stored, named ? message : message + ": " + stored);
  }
}

std::vector<int64_t> MediumReader::SegmentSizes() const {
  std::vector<int64_t> sizes;
  if (!volumes_) return sizes;
  const std::string base_name = component_->SegBaseName();
  for (uint32_t n = 1; n <= 0xFFFF; ++n) {
    const std::optional<MediumVolumes::Found> found = volumes_->Find(SegmentFileName(base_name, "", n));
    if (!found || found->file.folder) break;
    sizes.push_back(found->file.size);
  }
  return sizes;
}

std::string MediumReader::ShortSegment(uint32_t wanted) const {
  const std::vector<int64_t> sizes = SegmentSizes();
  if (sizes.empty()) return {};
  const int64_t longest = *std::max_element(sizes.begin(), sizes.end());
  const std::string base_name = component_->SegBaseName();
  auto named = [&](size_t i) {
    return SegmentFileName(base_name, "", static_cast<uint32_t>(i + 1)) + " is " + WithThousands(sizes[i]) +
           " bytes, shorter than its archive says";
  };
  // Every segment but the last is as long as the writer made them all.
  for (size_t i = 0; i + 1 < sizes.size(); ++i)
    if (sizes[i] < longest) return named(i);
  // A segment past the last is wanted: the last is shorter than the others, so it is the last
  // the writer made, and the set needs more than it holds.
  if (wanted > sizes.size() && sizes.size() > 1 && sizes.back() < longest) return named(sizes.size() - 1);
  return {};
}

void MediumReader::CheckSegmentWanted(uint16_t number) {
  if (number <= 1 || !volumes_) return;
  if (volumes_->Find(SegmentFileName(component_->SegBaseName(), "", number))) return;
  if (const std::string cut = ShortSegment(number); !cut.empty()) throw EMediumDamage(cut);
}

std::vector<std::string> MediumReader::UnreachedListedFiles() const {
  std::vector<std::string> problems;
  for (const MediumArchiveReport& report : reports_)
    problems.insert(problems.end(), report.unreached.begin(), report.unreached.end());
  return problems;
}

std::string MediumReader::SwappedSegment() const {
  if (!volumes_ || segments_ == 0) return {};
  const std::string wanted = SegmentFileName(component_->SegBaseName(), "", static_cast<uint32_t>(segments_));
  const auto found = volumes_->Find(wanted);
  if (!found || found->file.folder) return {};
  try {
    uint8_t id[kSegmentIdSize] = {};
    if (volumes_->Open(*found)->Read(id, kSegmentIdSize) == kSegmentIdSize && HasTag(id, "SSeg") &&
        le::Get16(id + 6) != segments_)
      return wanted + " (" + found->volume->Label() + ") holds segment " + std::to_string(le::Get16(id + 6)) +
             ", not " + std::to_string(segments_) + ": the disks are swapped or renamed";
  } catch (const std::exception&) {
  }
  return {};
}

std::string MediumReader::ExplainMissingSegment() const {
  const std::string base_name = component_->SegBaseName();
  const std::string wanted = SegmentFileName(base_name, "", static_cast<uint32_t>(segments_));
  if (std::string swapped = SwappedSegment(); !swapped.empty()) return swapped;
  bool later = false;
  for (uint32_t n = static_cast<uint32_t>(segments_) + 1;
       volumes_ && n < static_cast<uint32_t>(segments_) + 50 && !later; ++n)
    later = volumes_->Find(SegmentFileName(base_name, "", n)).has_value();
  std::string unreadable;
  if (volumes_)
    for (const std::string& why : volumes_->Unreadable()) unreadable += "; " + why;
  if (!later && segments_ > 1)
    return wanted + " is missing: the set goes on past the end of " +
           SegmentFileName(base_name, "", static_cast<uint32_t>(segments_ - 1)) +
           " (that segment is cut short, or the last one is lost)" + unreadable;
  return wanted + " is missing" + unreadable;
}

void CheckFirstSegment(const std::string& seg_dir, const std::string& base_name) {
  const std::string path = SegmentPath(seg_dir, base_name, "", 1);
  if (!FileExists(path)) return;  // asked for, or reported missing, by the reader
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  uint8_t id[kSegmentIdSize] = {};
  if (file.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
    throw std::runtime_error(path + ": not a segment of a volume set");
}

std::string WithThousands(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

std::vector<std::string> SegmentChecksumProblems(MediumVolumes& volumes, const MediumChecksumList& sums,
                                                 bool missing_counts) {
  std::vector<std::string> problems;
  for (const auto& [key, hex] : sums) {
    if (key.starts_with("stored\\")) continue;
    if (!winpath::SafeNamePart(key) || winpath::NamePart(key) != key) {
      problems.push_back(std::string(kMediumChecksumsName) + ": " + key + ": not a segment file name");
      continue;
    }
    const std::optional<MediumVolumes::Found> found = volumes.Find(key);
    if (!found) {
      if (missing_counts) problems.push_back(key + ": missing (listed in " + kMediumChecksumsName + ")");
    } else if (found->file.folder) {
      problems.push_back(key + " (" + found->volume->Label() + ") is a folder, not a segment file");
    } else {
      Sha256 sum;
      const std::unique_ptr<TStream> in = volumes.Open(*found);
      std::vector<uint8_t> buffer(1 << 16);
      int64_t size = 0;
      for (int32_t got; (got = in->Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) {
        sum.Update(buffer.data(), static_cast<size_t>(got));
        size += got;
      }
      if (sum.HexDigest() != hex)
        problems.push_back(key + ": SHA-256 differs from " + kMediumChecksumsName + " (" +
                           found->volume->Label() + ", " + WithThousands(size) + " bytes)");
    }
  }
  return problems;
}

std::optional<MediumChecksumList> ReadMediumChecksums(MediumVolumes& volumes) {
  const std::optional<MediumVolumes::Found> found = volumes.Find(kMediumChecksumsName);
  if (!found || found->file.folder) return std::nullopt;
  const std::unique_ptr<TStream> in = volumes.Open(*found);
  return ReadMediumChecksums(*in, found->volume->Label() + ": " + kMediumChecksumsName);
}

std::vector<std::string> SegmentChecksumProblems(const std::string& seg_dir, const MediumChecksumList& sums,
                                                 bool missing_counts) {
  std::vector<std::string> problems;
  for (const auto& [key, hex] : sums) {
    if (key.starts_with("stored\\")) continue;
    const std::string path = winpath::WithTrailingBackslash(seg_dir) + key;
    if (!winpath::SafeNamePart(key) || winpath::NamePart(key) != key) {
      problems.push_back(std::string(kMediumChecksumsName) + ": " + key + ": not a segment file name");
    } else if (DirectoryExists(path)) {
      problems.push_back(key + " is a folder, not a segment file");
    } else if (!FileExists(path)) {
      if (missing_counts) problems.push_back(key + ": missing (listed in " + kMediumChecksumsName + ")");
    } else if (Sha256::OfFile(path) != hex) {
      problems.push_back(key + ": SHA-256 differs from " + kMediumChecksumsName);
    }
  }
  return problems;
}

void ListAndCheckArchive(TSegCompress& reader, MediumArchiveReport& report, bool check,
                         const MediumChecksumList* sums, size_t archive) {
  const std::string path = reader.TempArchivePath();
  reader.ListArchiveFile(path, report.entries);
  for (const std::string& name : report.listed) {
    bool found = false;
    for (const auto& e : report.entries) found = found || winpath::EqualNoCase(e.Name, name);
    if (!found && !name.empty())
      report.problems.push_back(name + ": listed in the directory but not in the archive");
  }
  if (!check) return;
  TFileStream file(path, fmOpenRead | fmShareExclusive);
  ArchiveHeader header;
  std::string method_id;
  reader.ReadArchiveHeader(file, header, method_id);
  int64_t total = 0;
  EntryHeader entry;
  std::string name;
  // As the expansion does: entries up to the archive's total size.
  size_t checked = 0;
  while (total < header.TotalSize && reader.ReadEntryHeader(file, entry, name)) {
    ++checked;
    HashingStream nowhere;
    try {
      reader.ExpandEntry(nowhere, file, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                         entry.EntryMethod, method_id, entry.LockType);
    } catch (const std::exception& e) {
      report.problems.push_back(name + ": " + e.what());
      return;  // the archive cannot be read past a damaged entry
    }
    if (nowhere.Size() != entry.ExpandedSize)
      report.problems.push_back(name + ": expanded to " + std::to_string(nowhere.Size()) + " bytes, not " +
                                std::to_string(entry.ExpandedSize));
    if (sums) {
      auto recorded = sums->find(StoredFileKey(archive, name));
      if (recorded == sums->end())
        report.problems.push_back(name + ": not in " + kMediumChecksumsName);
      else if (recorded->second != nowhere.HexDigest())
        report.problems.push_back(name + ": SHA-256 differs from " + kMediumChecksumsName);
    }
    total += entry.ExpandedSize;
  }
  // A file with data past the total size (a total of 0, say) would never be expanded.
  for (size_t i = checked; i < report.entries.size(); ++i)
    if (report.entries[i].Info.ExpandedSize != 0)
      report.problems.push_back(report.entries[i].Name + ": past the archive's total size of " +
                                std::to_string(header.TotalSize) + " bytes, never expanded");
}

}  // namespace tavora
