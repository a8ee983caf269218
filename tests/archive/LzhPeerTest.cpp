// Streams of our encoder read by an independent LHA tool: the coLZH format is the one LHA
// archives call -lh1-, so lhasa can test and print an archive that wraps our stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "LzhTestStreams.h"
#include "archive/LzhEncoder.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

uint16_t Crc16(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A level-0 LHA archive holding one -lh1- member.
std::vector<uint8_t> Lh1Archive(const std::string& name, const std::vector<uint8_t>& original,
                                const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> header;
  for (char c : std::string("-lh1-")) header.push_back(static_cast<uint8_t>(c));
  PutLittle(header, static_cast<uint32_t>(stream.size()), 4);
  PutLittle(header, static_cast<uint32_t>(original.size()), 4);
  PutLittle(header, 0x5A210000, 4);  // DOS date-time: 2025-01-01 00:00
  header.push_back(0x20);            // archive attribute
  header.push_back(0);               // header level
  header.push_back(static_cast<uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  PutLittle(header, Crc16(original), 2);
  uint8_t sum = 0;
  for (uint8_t b : header) sum = static_cast<uint8_t>(sum + b);
  std::vector<uint8_t> archive(2 + header.size());
  archive[0] = static_cast<uint8_t>(header.size());
  archive[1] = sum;
  std::copy(header.begin(), header.end(), archive.begin() + 2);
  archive.insert(archive.end(), stream.begin(), stream.end());
  archive.push_back(0);
  return archive;
}

std::vector<uint8_t> RunAndCapture(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + got);
  pclose(pipe);
  return out;
}

class LzhPeerTest : public TempRootTest {};

TEST_F(LzhPeerTest, LhasaReadsOurStreamsAsLh1) {
  if (std::system("command -v lhasa >/dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa not installed";
  std::mt19937 random(11);
  std::vector<uint8_t> text;
  const std::string words[] = {"install ", "folder ", "the ", "Tavora ", "\r\n", "key "};
  while (text.size() < 200000) {
    const auto& w = words[random() % 6];
    text.insert(text.end(), w.begin(), w.end());
    if (random() % 5 == 0) text.push_back(static_cast<uint8_t>(random()));
  }
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
      {"text.txt", text},
      {"spaces.txt", std::vector<uint8_t>(5000, ' ')},
      {"random.bin", RandomBytes(3000, 4)}};
  for (const auto& [name, data] : members) {
    SCOPED_TRACE(name);
    ManualTransfer encoder(data);
    CompressLZH(encoder.work, 0);
    const auto archive = Lh1Archive(name, data, encoder.Output());
    const auto path = Root() / (name + ".lzh");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    EXPECT_EQ(std::system(("lhasa tq '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(RunAndCapture("lhasa pq '" + path.string() + "' 2>/dev/null"), data);
  }
}

TEST_F(LzhPeerTest, DamagedStreamsDecodeAsLhasaDecodesThem) {
  if (std::system("command -v lhasa >/dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa not installed";
  // Random streams exercise every code path of the decoder, matches before the start
  // included; the input is long enough not to run out before the size is reached, and the
  // larger sizes take well over 32455 symbols, so the tree is rebuilt on the way.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const auto stream = RandomBytes(100000, seed);
    const int32_t size = seed <= 2 ? 15000 : 400000;
    auto ours = LzhExpand(stream, size);
    ASSERT_GE(ours.size(), static_cast<size_t>(size));
    ours.resize(size);
    const auto path = Root() / ("damaged" + std::to_string(seed) + ".lzh");
    const auto archive = Lh1Archive("d.bin", ours, stream);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    EXPECT_EQ(RunAndCapture("lhasa pq '" + path.string() + "' 2>/dev/null"), ours) << seed;
  }
}

}  // namespace
}  // namespace tavora::test
