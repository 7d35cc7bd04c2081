#include "link/ftdi/FtdiDriver.h"

#include <gtest/gtest.h>
#include <libusb.h>

namespace lumark {
namespace {

// No chip is attached here: what can be checked is the mapping of libftdi's and libusb's results,
// and that indices without a chip answer 2 whether or not USB can be used at all.
TEST(FtdiDriver, LibraryResultsBecomeTheStatusesTheProgramKnows) {
  EXPECT_EQ(FtdiOpenStatus(0), kFtOk);
  EXPECT_EQ(FtdiOpenStatus(-3), kFtDeviceNotFound);
  EXPECT_EQ(FtdiOpenStatus(-5), kFtBusy);
  for (int failure : {-4, -6, -7, -8, -9, -10, -11, -12})
    EXPECT_EQ(FtdiOpenStatus(failure), kFtIoError) << failure;

  EXPECT_EQ(UsbTransferStatus(LIBUSB_SUCCESS), kFtOk);
  EXPECT_EQ(UsbTransferStatus(LIBUSB_ERROR_TIMEOUT), kFtOk);
  for (int failure : {LIBUSB_ERROR_IO, LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_PIPE, LIBUSB_ERROR_OVERFLOW})
    EXPECT_EQ(UsbTransferStatus(failure), kFtIoError) << failure;
}

TEST(FtdiDriver, NoChipAtAnIndexGivesTwo) {
  FtdiDriver driver;
  FtHandle h = 0;
  EXPECT_EQ(driver.FT_Open(-1, &h), kFtDeviceNotFound);
  EXPECT_EQ(driver.FT_Open(driver.DeviceCount(), &h), kFtDeviceNotFound);
  uint32_t n = 7;
  uint8_t byte = 0;
  EXPECT_EQ(driver.FT_Read(99, std::span(&byte, 1), &n), kFtDeviceNotOpened);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(driver.FT_Close(99), kFtDeviceNotOpened);
}

}  // namespace
}  // namespace lumark
