#include <ftdi.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "chip/ChipRig.h"
#include "chipemu/ChipBus.h"
#include "link/ftdi/FtdiDriver.h"

namespace lumark {
namespace {

using testing::ScriptedSide;

// A chip on the bus as on a Linux machine: the kernel's serial driver took it when it arrived.
struct KernelDriver : ::testing::Test {
  KernelDriver() { chip = bus.Plug(testing::IdentityOf(testing::ChipKind::Uart), side); }

  sim::VirtualClock clock;
  chipemu::ChipBus bus{clock};
  ScriptedSide side;
  int chip = -1;
  FtdiDriver driver{testing::ClockOf(clock)};
};

// libusb sees the serial driver on the chip's interface: a claim without taking it off is refused;
// it can be taken off once and given back while nobody has the interface.
TEST_F(KernelDriver, LibusbAnswersAsWithTheSerialDriverBound) {
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
  libusb_device_handle* handle = nullptr;
  ASSERT_EQ(libusb_open(list[0], &handle), LIBUSB_SUCCESS);
  libusb_free_device_list(list, 1);

  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(libusb_detach_kernel_driver(handle, 0), LIBUSB_SUCCESS);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 0);
  EXPECT_EQ(libusb_detach_kernel_driver(handle, 0), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_SUCCESS);
  EXPECT_EQ(libusb_attach_kernel_driver(handle, 0), LIBUSB_ERROR_BUSY) << "the interface is claimed";
  EXPECT_EQ(libusb_release_interface(handle, 0), LIBUSB_SUCCESS);
  EXPECT_EQ(libusb_attach_kernel_driver(handle, 0), LIBUSB_SUCCESS);
  EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
  libusb_close(handle);
}

// The driver's open takes the chip from the serial driver and its close gives it back; a chip that
// comes back after a pulled cable is the serial driver's again, and the driver takes it again.
// libftdi left to its default of not giving the chip back, or told to leave the serial driver alone,
// shows why the driver asks for both.
TEST_F(KernelDriver, TheDriversOpenTakesTheChipFromTheSerialDriverAndGivesItBack) {
  FtHandle h = 0;
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_FALSE(bus.KernelDriverBound(chip));
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
  EXPECT_TRUE(bus.KernelDriverBound(chip));

  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  bus.Unplug(chip);
  bus.Replug(chip);
  EXPECT_TRUE(bus.KernelDriverBound(chip));
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_FALSE(bus.KernelDriverBound(chip));
  EXPECT_EQ(driver.FT_Close(h), kFtOk);

  struct Mode {
    ftdi_module_detach_mode mode;
    int openResult;
    bool boundAfterClose;
  };
  for (const Mode m : {Mode{AUTO_DETACH_SIO_MODULE, 0, false}, Mode{DONT_DETACH_SIO_MODULE, -5, true}}) {
    SCOPED_TRACE(static_cast<int>(m.mode));
    bus.Unplug(chip);
    bus.Replug(chip);
    ftdi_context* ftdi = ftdi_new();
    ftdi->module_detach_mode = m.mode;
    EXPECT_EQ(ftdi_usb_open(ftdi, 0x0403, 0x6001), m.openResult);
    if (m.openResult == 0) {
      EXPECT_EQ(ftdi_usb_close(ftdi), 0);
    }
    EXPECT_EQ(bus.KernelDriverBound(chip), m.boundAfterClose);
    ftdi_free(ftdi);
  }
  EXPECT_EQ(FtdiOpenStatus(-5), kFtBusy) << "a chip the serial driver kept looks busy";
}

// A chip whose device node the user may not open (no udev rule gave access) is listed, and its open
// answers 4.
TEST_F(KernelDriver, AChipTheUserMayNotOpenAnswersFour) {
  bus.DenyAccess(chip, true);
  EXPECT_EQ(driver.DeviceCount(), 1);
  FtHandle h = 0;
  EXPECT_EQ(driver.FT_Open(0, &h), kFtIoError);
  EXPECT_TRUE(bus.KernelDriverBound(chip));
  bus.DenyAccess(chip, false);
  ASSERT_EQ(driver.FT_Open(0, &h), kFtOk);
  EXPECT_EQ(driver.FT_Close(h), kFtOk);
}

// The vendor's products whose chips the driver opens, found by plugging in each product id of the
// vendor's range in turn.
std::set<uint16_t> ProductsTheDriverOpens(chipemu::ChipBus& bus, FtdiDriver& driver, ScriptedSide& side) {
  std::set<uint16_t> products;
  for (uint16_t product = 0x6000; product <= 0x60FF; ++product) {
    chipemu::ChipIdentity identity;
    identity.product = product;
    const int id = bus.Plug(identity, side);
    if (driver.DeviceCount() == 1) products.insert(product);
    bus.Unplug(id);
  }
  return products;
}

std::string Contents(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The package's udev rule names exactly the chips the driver opens (by vendor and product id, each
// USB device of them), and gives the user at the seat access to them; it sorts before the rules that
// turn "uaccess" into the seat's access.
TEST_F(KernelDriver, TheUdevRuleMatchesTheChipsTheDriverOpens) {
  bus.Unplug(chip);
  const std::set<uint16_t> opened = ProductsTheDriverOpens(bus, driver, side);
  ASSERT_FALSE(opened.empty());

  const std::string rules = Contents(LUMARK_UDEV_RULE);
  std::vector<std::string> lines;
  std::istringstream in(rules);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << rules;
  const std::string& rule = lines[0];
  EXPECT_NE(rule.find("SUBSYSTEM==\"usb\""), std::string::npos);
  EXPECT_NE(rule.find("ENV{DEVTYPE}==\"usb_device\""), std::string::npos);
  EXPECT_NE(rule.find("ATTR{idVendor}==\"0403\""), std::string::npos);
  EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);

  const std::string key = "ATTR{idProduct}==\"";
  const std::size_t from = rule.find(key);
  ASSERT_NE(from, std::string::npos) << rule;
  const std::size_t begin = from + key.size();
  const std::string products = rule.substr(begin, rule.find('"', begin) - begin);
  std::set<uint16_t> named;
  std::istringstream alternatives(products);
  for (std::string product; std::getline(alternatives, product, '|');)
    named.insert(static_cast<uint16_t>(std::stoul(product, nullptr, 16)));
  EXPECT_EQ(named, opened);
  EXPECT_LT(std::string("60-lumark.rules"), std::string("73-seat-late.rules"));
  EXPECT_NE(std::string(LUMARK_UDEV_RULE).find("/60-lumark.rules"), std::string::npos);
}

}  // namespace
}  // namespace lumark
