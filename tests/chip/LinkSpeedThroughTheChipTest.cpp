#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chip/ChipJob.h"
#include "chip/ChipRig.h"

namespace lumark {
namespace {

using testing::ChipJob;
using testing::ChipKind;

// The rate the link test shows in its caption, "Скорость  N байт/сек".
int RateOf(const std::string& caption) {
  const std::string head = "Скорость ";
  if (caption.rfind(head, 0) != 0) return -1;
  return std::stoi(caption.substr(head.size()));
}

// The link test through each kind of chip. The machine works the filler bytes off at once, so the
// line decides: through a UART chip at 9600 baud a byte takes 10 bit times, 960 bytes a second,
// whether or not flow control is set; through a FIFO chip it is the USB packets and the machine's
// decoding. The test counts its 20 seconds in steps of 100 ms that it sees only when a write
// returns, each a little late (a block of 33 bytes takes 34 ms at 9600 baud): so it reads a few
// per cent above the line's rate.
TEST(LinkSpeedThroughTheChip, ReadsTheLinesRate) {
  struct Case {
    ChipKind kind;
    FtdiLine line;
    double lineRate;  // bytes a second the machine takes; 0: not fixed by a line
  };
  for (const Case& c : {Case{ChipKind::Uart, {}, 960}, Case{ChipKind::Uart, {.baud = 0, .rtsCts = true}, 960},
                        Case{ChipKind::Fifo, {}, 0}}) {
    SCOPED_TRACE(testing::NameOf(c.kind));
    ChipJob job(c.kind, FtdiDriver::kLatencyMs, c.line);
    job.SelectMachine();
    ASSERT_EQ(job.state().LinkCode, link_code::kOnline);
    job.program->Click(ControlName::VtestEn, 1);
    const int64_t startUs = job.platform.clock().NowUs();
    const int64_t bytesBefore = job.Machine().Counters().bytesIn;
    job.program->Click(ControlName::Chanel);
    const double seconds = static_cast<double>(job.platform.clock().NowUs() - startUs) / 1e6;
    const auto bytes = static_cast<double>(job.Machine().Counters().bytesIn - bytesBefore);

    const std::string& caption = job.program->window(ControlName::Chanel).caption;
    std::printf("%s%s: %s; the machine took %.0f bytes in %.2f s, %.0f a second\n", testing::NameOf(c.kind),
                c.line.rtsCts ? ", RTS/CTS" : "", caption.c_str(), bytes, seconds, bytes / seconds);
    EXPECT_EQ(job.Machine().Counters().checkErrors, 0);
    if (c.lineRate > 0) {
      EXPECT_NEAR(bytes / seconds, c.lineRate, c.lineRate / 200);
      EXPECT_GE(RateOf(caption), c.lineRate) << caption;
      EXPECT_LE(RateOf(caption), c.lineRate * 1.05) << caption;
      EXPECT_EQ(job.uart.counters().lostAtDevice, 0);
    } else {
      EXPECT_GT(RateOf(caption), 10 * 960) << caption;
    }
  }
}

}  // namespace
}  // namespace lumark
