// The trap daemon's passes run in this process, with a count check between two of them.
#include "lan_alert_daemon.h"
#include "nic_test_fixture.h"
#include "private_snmpd.h"
#include "private_snmptrapd.h"
#include "trap_sender.h"

#include <gtest/gtest.h>

namespace {

// A count check later in a pass than a row's delta check records the counts of that moment as
// the file's baselines; a change of the row's count landing in between is still reported once,
// by the next pass.
TEST(LanAlertPass, ACountChangeAfterARowsDeltaCheckIsReportedByTheNextPass)
{
    for (const char* tool : {"/usr/sbin/snmptrapd", "/usr/bin/snmptrap"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    lantest::NicRoot nic(4);
    qv::test::TempRoot& root = nic.root;
    qv::test::makeDirectories(root.at("/usr/bin"));
    ASSERT_EQ(::symlink("/usr/bin/snmptrap", root.at("/usr/bin/snmptrap").c_str()), 0);
    root.writeFile("/proc/uptime", "4321.09 1.00\n");
    root.writeFile("/usr/qvserver/etc/vknicagt.cfg", "[Threshold]\nTxError=0 4 0.00\n");
    qv::e2e::PrivateSnmptrapd receiver(root, "receiver", qv::e2e::freeUdpPort());
    ASSERT_TRUE(receiver.ready()) << receiver.output();
    root.writeFile("/usr/qvserver/etc/qvtraps.cfg", "127.0.0.1 mantle " + std::to_string(receiver.port()) + "\n");
    parse_trap_notification_file();
    nic.createSegment();
    NICParameters parameters(false);
    ASSERT_TRUE(parameters.loadSettings());

    parameters.getTxErrorCountThreshold();   // a count check: the baselines are today's counts
    int status = 0;
    ASSERT_TRUE(processingNICParametersGroup(0, 0, parameters, status));   // no delta anywhere
    std::string dev = lantest::kProcNetDev;
    dev.replace(dev.find("2000 40 3"), 9, "2000 40 9");
    root.writeFile("/proc/net/dev", dev);
    parameters.getTxErrorCountThreshold();   // the count check: 9 is the file's baseline now
    ASSERT_TRUE(processingNICParametersGroup(0, 0, parameters, status));
    EXPECT_TRUE(receiver.waitFor("Adapter 0 current delta value is 6 when threshold is 4")) << receiver.output();
    ASSERT_TRUE(processingNICParametersGroup(0, 0, parameters, status));
    const std::string out = receiver.output();
    EXPECT_EQ(out.find("current delta value"), out.rfind("current delta value")) << "reported once: " << out;
}

} // namespace
