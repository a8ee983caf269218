#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavora::test {

// CRC-16 as LHA stores it for the original data (polynomial 0xA001, reflected, start 0).
uint16_t LhaCrc16(const std::vector<uint8_t>& data);

// A one-member LHA archive with a level-0 header: method -lh5-, the header's checksum, the sizes,
// the CRC-16 of the original data, then the compressed stream and the end-of-archive byte. Only
// for handing our raw -lh5- streams to other LHA readers in tests.
std::vector<uint8_t> LhaArchive(const std::string& name, const std::vector<uint8_t>& stream,
                                const std::vector<uint8_t>& original);

}  // namespace tavora::test
