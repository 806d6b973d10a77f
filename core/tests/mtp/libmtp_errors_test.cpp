#include "quorvex/mtp/libmtp_errors.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace quorvex {
namespace {

using E = LibmtpErrorEntry;

struct MapCase {
  std::vector<LibmtpErrorEntry> stack;
  std::string text;

  friend void PrintTo(const MapCase& c, std::ostream* os) { *os << c.text; }
};

class ClassifyLibmtpErrors : public ::testing::TestWithParam<MapCase> {};

TEST_P(ClassifyLibmtpErrors, GivesInitiatorText) {
  EXPECT_EQ(classify_libmtp_errors(GetParam().stack).text(), GetParam().text);
}

// Texts as libmtp writes them: "PTP Layer error %04x: %s" then "Error %04x: %s".
INSTANTIATE_TEST_SUITE_P(
    Stacks, ClassifyLibmtpErrors,
    ::testing::Values(
        MapCase{{{E::Cancelled, "LIBMTP_Send_File_From_Handler(): Cancelled transfer."}}, "operation cancelled"},
        MapCase{{{E::StorageFull, "send_file_object_info(): Not enough free space on storage."}}, "storage full"},
        MapCase{{{E::NoDeviceAttached, "device gone"}}, "device disconnected"},
        MapCase{{{E::PtpLayer, "PTP Layer error 200c: LIBMTP_Send_File_From_Handler(): Could not send object."},
                 {E::PtpLayer, "Error 200c: Store Full"}},
                "storage full"},
        MapCase{{{E::PtpLayer, "PTP Layer error 02fa: LIBMTP_GetPartialObject: Could not get partial object."},
                 {E::PtpLayer, "Error 02fa: Timeout Error"}},
                "operation timed out"},
        MapCase{{{E::PtpLayer, "PTP Layer error 02fb: x"}}, "operation cancelled"},
        MapCase{{{E::PtpLayer, "PTP Layer error 2019: x"}, {E::PtpLayer, "Error 2019: Device Busy"}}, "device busy"},
        MapCase{{{E::PtpLayer, "PTP Layer error 200f: x"}}, "access denied"},
        MapCase{{{E::PtpLayer, "PTP Layer error 200e: x"}}, "access denied"},
        MapCase{{{E::PtpLayer, "PTP Layer error 2005: x"}}, "operation not supported by this device"},
        MapCase{{{E::PtpLayer, "PTP Layer error 2009: x"}}, "stale object handle (device re-keyed it; re-list and retry)"},
        MapCase{{{E::PtpLayer, "PTP Layer error 02ff: LIBMTP_Get_File_To_Handler(): Could not get file from device."}},
                "I/O error: PTP Layer error 02ff: LIBMTP_Get_File_To_Handler(): Could not get file from device."},
        MapCase{{{E::PtpLayer, "PTP Layer error 2002: LIBMTP_Delete_Object(): could not delete object."},
                 {E::PtpLayer, "Error 2002: General Error"}},
                "device error: Error 2002: General Error"},
        MapCase{{{E::UsbLayer, "libusb_bulk_transfer failed"}}, "I/O error: libusb_bulk_transfer failed"},
        MapCase{{{E::General, "LIBMTP_GetPartialObject: PTP_OC_GetPartialObject not supported"}},
                "device error: LIBMTP_GetPartialObject: PTP_OC_GetPartialObject not supported"},
        MapCase{{}, "device error: libmtp reported no cause"}));

}  // namespace
}  // namespace quorvex
