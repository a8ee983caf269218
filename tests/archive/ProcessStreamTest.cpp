/*
 * Tests ProcessStream, which moves up to SourceSize bytes from a source stream into a dest through
 * the chosen coder, and the byte and bulk operations of the work state it drives. Two
 * TMemoryStream subclasses watch a transfer from outside: one records every write size, the other
 * caps and counts reads. The cases cover the percentage helper, stopping through the progress
 * callback, empty input and methods without a routine, the 8 KB write blocks, short reads, key
 * scrambling, progress reports, and the exception raised when compressed output outgrows its
 * allowance.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CodecTestSupport.h"
#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

// Records the size of every write, so the tests can see the 8 KB blocks.
class RecordingStream : public TMemoryStream {
 public:
  int32_t Write(const void* buffer, int32_t count) override {
    // The size is recorded before delegating, so a write is seen even if the base write stores
    // fewer bytes.
    writes.push_back(count);
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<int32_t> writes;
};

// Delivers at most `limit` bytes per read and counts the reads.
class TrickleStream : public TMemoryStream {
 public:
  TrickleStream(std::vector<uint8_t> data, int32_t limit) : TMemoryStream(std::move(data)), limit_(limit) {}
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    // Clamping the request makes every read short once count exceeds the limit, with 8 KB requests
    // and limit 1000 each read yields 1000 bytes.
    return TMemoryStream::Read(buffer, std::min(count, limit_));
  }
  int reads = 0;

 private:
  int32_t limit_;
};

TEST(PercentOf, SmallAndLargeTotals) {
  // 1 * 100 / 3 gives 33; small totals take the plain multiply-then-divide path.
  EXPECT_EQ(PercentOf(1, 3), 33);
  EXPECT_EQ(PercentOf(100000, 100000), 100);
  // Above 100000 the total is divided first: 8192 / 2500.
  EXPECT_EQ(PercentOf(8192, 250000), 3);
  // Multiplying 2000000000 by 100 would overflow int32, so this case checks the divide-first path:
  // 2000000000 / (2000000000 / 100) = 100.
  EXPECT_EQ(PercentOf(2000000000, 2000000000), 100);
}

TEST(ProcessStream, StopAtFirstProgressCallLeavesEverythingUntouched) {
  TCompThreadSafety work;
  TMemoryStream source(Bytes("abc"));
  TMemoryStream dest;
  int32_t checksum = 1234;
  int calls = 0;
  // The callback sets the percentage to -1 on its first call, before any read, which asks
  // ProcessStream to stop.
  int32_t result = ProcessStream(work, dest, source, 3, 0, coNone, checksum, true, false, 0, [&](int32_t& p) {
    ++calls;
    p = -1;
  });
  EXPECT_EQ(result, 0);
  // A stop this early leaves the caller's checksum as it was, unlike the methods without a routine
  // below, which reset it to 0.
  EXPECT_EQ(checksum, 1234);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_EQ(source.Position(), 0);
}

TEST(ProcessStream, EmptySourceGivesEmptyOutputAndZeroChecksum) {
  for (auto method : {coNone, coRLE}) {
    for (bool expanding : {true, false}) {
      auto run = RunCodec(method, expanding, {});
      EXPECT_TRUE(run.out.empty());
      EXPECT_EQ(run.checksum, 0);
      EXPECT_EQ(run.result, 0);
    }
  }
}

TEST(ProcessStream, MethodsWithoutRoutineReadAndWriteNothing) {
  // coCustom and two numbers outside the named methods all have no routine; each must zero the
  // checksum yet touch neither stream.
  for (uint8_t method : {uint8_t{coCustom}, uint8_t{5}, uint8_t{200}}) {
    TCompThreadSafety work;
    TMemoryStream source(Bytes("some data"));
    TMemoryStream dest;
    int32_t checksum = 99;
    ProcessStream(work, dest, source, 9, 9, static_cast<TCompressionMethod>(method), checksum, true, false, 0,
                  nullptr);
    EXPECT_EQ(checksum, 0);
    EXPECT_TRUE(dest.Data().empty());
    EXPECT_EQ(source.Position(), 0);
  }
}

TEST(ProcessStream, StoredCopyWritesWholeBlocksAndTheRemainder) {
  for (size_t size : {size_t{8191}, size_t{8192}, size_t{8193}, size_t{20000}}) {
    auto data = RandomBytes(size, 7);
    TCompThreadSafety work;
    TMemoryStream source(data);
    RecordingStream dest;
    int32_t checksum = 0;
    int32_t result = ProcessStream(work, dest, source, static_cast<int32_t>(size), 0, coNone, checksum, false,
                                   false, 0, nullptr);
    EXPECT_EQ(dest.Data(), data);
    EXPECT_EQ(result, static_cast<int32_t>(size));
    // Compressing with coNone makes the checksum the byte sum of the input.
    EXPECT_EQ(static_cast<uint32_t>(checksum), ByteSum(data));
    // A full buffer is written only when a further byte arrives: 8192 bytes are one final write.
    std::vector<int32_t> expected(size / 8192, 8192);
    if (size % 8192) expected.push_back(static_cast<int32_t>(size % 8192));
    if (size == 8192) expected = {8192};
    EXPECT_EQ(dest.writes, expected) << size;
  }
}

TEST(ProcessStream, ReadsOnlySourceSizeBytesAndLeavesTheSourceBehindThem) {
  auto data = RandomBytes(30000, 3);
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream dest;
  int32_t checksum = 0;
  ProcessStream(work, dest, source, 20000, 0, coNone, checksum, true, false, 0, nullptr);
  // Leaving the source exactly after 20000 bytes lets a caller read whatever follows the transfer
  // in the same stream.
  EXPECT_EQ(source.Position(), 20000);
  EXPECT_EQ(dest.Data(), std::vector<uint8_t>(data.begin(), data.begin() + 20000));
}

TEST(ProcessStream, ShortReadsAreNotErrorsAndAnEmptyReadEndsTheInput) {
  auto data = RandomBytes(10000, 5);
  TCompThreadSafety work;
  TrickleStream source(data, 1000);
  TMemoryStream dest;
  int32_t checksum = 0;
  // SourceSize claims more than the stream holds: the read that delivers nothing ends it.
  ProcessStream(work, dest, source, 12000, 0, coNone, checksum, true, false, 0, nullptr);
  EXPECT_EQ(dest.Data(), data);
  // Ten reads return 1000 bytes each and the eleventh returns nothing, which ends input although
  // 2000 of the claimed 12000 bytes never came.
  EXPECT_EQ(source.reads, 11);
}

TEST(ProcessStream, KeyScramblesOnlyWhereAsked) {
  const auto data = Bytes("The key lock combines bytes");
  const uint32_t key = 0x44332211;
  auto scrambled = data;
  // Byte i is XORed with key byte i % 4, low byte of the key first.
  for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));

  // Compressing with a key scrambles the output; the checksum is the sum of the plain input.
  auto stored = RunCodec(coNone, false, data, 0, key);
  EXPECT_EQ(stored.out, scrambled);
  EXPECT_EQ(static_cast<uint32_t>(stored.checksum), ByteSum(data));

  // Expanding scrambled bytes with the key restores them; the checksum is of the output.
  auto back = RunCodec(coNone, true, scrambled, 0, key, true);
  EXPECT_EQ(back.out, data);
  EXPECT_EQ(static_cast<uint32_t>(back.checksum), ByteSum(data));

  // Key set but not Scrambled, or Scrambled with key 0: bytes pass as they are.
  EXPECT_EQ(RunCodec(coNone, true, scrambled, 0, key, false).out, scrambled);
  // With key 0 the Scrambled flag has no effect, in either direction.
  EXPECT_EQ(RunCodec(coNone, true, data, 0, 0, true).out, data);
  EXPECT_EQ(RunCodec(coNone, false, data, 0, 0).out, data);
}

TEST(ProcessStream, KeyIndexStartsAtZeroForEveryTransfer) {
  TCompThreadSafety work;
  const auto data = Bytes("abc");
  for (int i = 0; i < 2; ++i) {
    TMemoryStream source(data);
    TMemoryStream dest;
    int32_t checksum = 0;
    // The same work state runs both transfers; key 0x01010101 XORs each byte with 1, so "abc"
    // becomes "`cb" each time.
    ProcessStream(work, dest, source, 3, 0, coNone, checksum, false, false, 0x01010101, nullptr);
    EXPECT_EQ(dest.Data(), Bytes("`cb"));
  }
}

TEST(ProcessStream, ProgressReportsEachRefillAndEnds) {
  auto data = RandomBytes(250000, 9);
  std::vector<int32_t> reports;
  auto run = RunCodec(coNone, true, data, 0, 0, false, [&](int32_t& p) { reports.push_back(p); });
  ASSERT_EQ(run.out, data);
  // 0 first, one report per 8 KB read (31 reads), 100 at the end.
  ASSERT_EQ(reports.size(), 1u + 31u + 1u);
  EXPECT_EQ(reports[0], 0);
  // After the first read PercentOf(8192, 250000) = 8192 / 2500 = 3; after the second 16384 / 2500
  // = 6.
  EXPECT_EQ(reports[1], 3);
  EXPECT_EQ(reports[2], 16384 / 2500);
  EXPECT_EQ(reports[31], 250000 / 2500);
  EXPECT_EQ(reports.back(), 100);
}

TEST(ProcessStream, StopDuringTransferEndsTheInputButFinishesTheTransfer) {
  auto data = RandomBytes(30000, 11);
  std::vector<int32_t> reports;
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream dest;
  int32_t checksum = 0;
  ProcessStream(work, dest, source, 30000, 0, coNone, checksum, true, false, 0, [&](int32_t& p) {
    reports.push_back(p);
    // Reports arrive as 0 at the start, then once per refill, so the third call is the second
    // refill.
    if (reports.size() == 3) p = -1;  // the second refill
  });
  // The second 8 KB chunk is dropped, not written, once the stop is asked for at its refill.
  EXPECT_EQ(dest.Data(), std::vector<uint8_t>(data.begin(), data.begin() + 8192));
  EXPECT_EQ(static_cast<uint32_t>(checksum), ByteSum(dest.Data()));
  // Even a stopped transfer sends the final 100, making four reports in all.
  EXPECT_EQ(reports.back(), 100);
  EXPECT_EQ(reports.size(), 4u);
}

TEST(ProcessStream, CompressionThatDoesNotPayRaisesAndKeepsOnlyWholeBlocks) {
  // Every 148 doubles under RLE, so the output outgrows the source.
  std::vector<uint8_t> data(20000, 148);
  TCompThreadSafety work;
  TMemoryStream source(data);
  RecordingStream dest;
  int32_t checksum = 55;
  bool finished = false;
  EXPECT_THROW(
      {
        try {
          // Compressing, with the progress callback recording whether 100 was ever reported.
          ProcessStream(work, dest, source, 20000, 0, coRLE, checksum, false, false, 0, [&](int32_t& p) {
            if (p == 100) finished = true;
          });
        } catch (const EUnableToCompress& e) {
          EXPECT_STREQ(e.what(), "Could not compress data, will store instead");
          // Rethrowing lets EXPECT_THROW still see the exception after its message is checked.
          throw;
        }
      },
      EUnableToCompress);
  // The failed compression leaves the caller's checksum untouched and never reports completion.
  EXPECT_EQ(checksum, 55);
  EXPECT_FALSE(finished);
  // 20000 bytes coded to roughly 40000: two full buffers were flushed before the allowance ran
  // out, and the partial remainder never reaches dest.
  EXPECT_EQ(dest.writes, (std::vector<int32_t>{8192, 8192}));
}

TEST(CodecBulkOperations, BehaveLikeTheByteOperations) {
  // The bulk forms must leave sums, scrambling, allowance and flushes exactly as bytes would.
  auto data = RandomBytes(20000, 13);
  for (uint32_t key : {0u, 0xA1B2C3D4u}) {
    TCompThreadSafety by_byte, in_bulk;
    TMemoryStream src1(data), src2(data);
    RecordingStream dst1, dst2;
    for (auto* w : {&by_byte, &in_bulk}) {
      w->source_remaining = 20000;
      w->output_allowance = 15000;
      // A nonzero key also turns scrambling on for both sides, so the key path is compared as well
      // as the plain one.
      w->scramble_input = w->scramble_output = key != 0;
      for (int i = 0; i < 4; ++i) w->key_bytes[i] = static_cast<uint8_t>(key >> (8 * i));
    }
    by_byte.BeginTransfer(dst1, src1);
    in_bulk.BeginTransfer(dst2, src2);
    std::vector<uint8_t> got1, got2(20000);
    for (;;) {
      uint8_t b = by_byte.ReadSourceByte();
      // end_of_input is tested after the read, so the byte returned at end of input is discarded.
      if (by_byte.end_of_input) break;
      got1.push_back(b);
    }
    // Reading 3 bytes first puts the bulk read's later boundaries at odd offsets within the 8 KB
    // buffer.
    int32_t first = in_bulk.ReadSourceBytes(got2.data(), 3);
    got2.resize(static_cast<size_t>(first + in_bulk.ReadSourceBytes(got2.data() + first, 20000 - first)));
    EXPECT_EQ(got1, got2);
    EXPECT_EQ(by_byte.input_sum, in_bulk.input_sum);

    size_t written1 = 0;
    try {
      // written1 counts only writes that returned, so it stops at the allowance of 15000 when the
      // next byte throws.
      for (uint8_t b : got1) by_byte.WriteDestByte(b), ++written1;
    } catch (const EUnableToCompress&) {
    }
    EXPECT_THROW(in_bulk.WriteDestBytes(got2.data(), 20000), EUnableToCompress);
    EXPECT_EQ(written1, 15000u);
    EXPECT_EQ(by_byte.output_sum, in_bulk.output_sum);
    EXPECT_EQ(by_byte.bytes_written, in_bulk.bytes_written);
    // Flushing both after the throw checks that the bulk form left the same buffered remainder as
    // the byte form.
    by_byte.FlushRemainder();
    in_bulk.FlushRemainder();
    EXPECT_EQ(dst1.writes, dst2.writes);
    EXPECT_EQ(dst1.Data(), dst2.Data());
    by_byte.EndTransfer();
    in_bulk.EndTransfer();
  }
}

}  // namespace
}  // namespace tavora::test
