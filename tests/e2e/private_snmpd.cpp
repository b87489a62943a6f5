/*
 * Runs a private snmpd for end-to-end tests and drives it through the net-snmp command-line
 * clients. The constructor prepares a work directory, and start writes a config holding the
 * community and the pass lines, forks snmpd on a loopback UDP port and polls it until it answers
 * an SNMP GET. If the child dies or stays silent, start returns false and the constructor tries
 * again, up to five times. Every request goes through client, which builds the tool's arguments
 * and points its environment at the work directory. stop resets pid_, so calling it again or from
 * the destructor does nothing.
 */
#include "private_snmpd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace qv::e2e {
namespace {

void sleepMs(long ms)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool waitExited(pid_t pid, long timeoutMs)
{
    // Polls every 20 ms, so 5000 ms allows 251 checks. A successful waitpid also reaps the child.
    for (long waited = 0; waited <= timeoutMs; waited += 20) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        sleepMs(20);
    }
    return false;
}

// Agents answer within a second on a quiet machine, but a loaded one may take many to start one
// (snmpd runs it for every request): the manager waits as long as the suite waits for any
// condition. A lost datagram is retried once.
const std::vector<std::string> kTimeouts = {"-t", "15", "-r", "1"};

} // namespace

int freeUdpPort(int family)
{
    // Binding port 0 makes the kernel choose the port, and getsockname reads it back. The port is
    // free only until the socket closes.
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_storage storage{};
    socklen_t length;
    if (family == AF_INET6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        // length is also getsockname's in/out size, so it must match the address family.
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *address;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot find a free UDP port");
    }
    close(fd);
    return ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

PrivateSnmpd::PrivateSnmpd(const std::string& workDir, const std::vector<PassLine>& passes,
                           const SnmpdEndpoint& endpoint)
    : dir_(workDir), endpoint_(endpoint)
{
    test::makeDirectories(dir_ + "/persist");
    // Another process may take the port between probing and binding: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(passes)) return;
    throw std::runtime_error("private snmpd did not answer; log:\n" + log());
}

PrivateSnmpd::~PrivateSnmpd() { stop(); }

std::string PrivateSnmpd::target() const { return "udp:127.0.0.1:" + std::to_string(port_); }

bool PrivateSnmpd::start(const std::vector<PassLine>& passes)
{
    // Reaps any previous child before a new one takes the port.
    stop();
    port_ = endpoint_.port != 0 ? endpoint_.port : freeUdpPort();
    const std::string conf = dir_ + "/snmpd.conf";
    {
        std::ofstream out(conf);
        out << "rwcommunity " << endpoint_.community << " 127.0.0.1\n";
        for (const PassLine& p : passes) out << "pass " << p.subtree << " " << p.program << "\n";
    }
    const std::string logPath = dir_ + "/snmpd.log";
    const std::string persist = dir_ + "/persist";

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // In the child. The log is opened for appending, so every attempt's output collects in the
        // one file that log() returns.
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (null >= 0) dup2(null, 0);
        setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
        setenv("SNMPCONFPATH", dir_.c_str(), 1);
        // The same environment that client gives the tools, so both sides read the work directory
        // and load no MIB files.
        setenv("MIBS", "", 1);
        const std::string address = "udp:127.0.0.1:" + std::to_string(port_);
        const std::string pidFile = dir_ + "/snmpd.pid";
        // -f keeps snmpd in the foreground, so pid_ is snmpd itself and kill and waitpid reach it.
        // -C with -c limits it to this config.
        std::vector<const char*> argv = {"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", conf.c_str(),
                                         "-p", pidFile.c_str()};
        // Leaves the system group to a pass line instead of snmpd's own module.
        if (endpoint_.systemGroupByPass) argv.insert(argv.end(), {"-I", "-system_mib,sysORTable"});
        argv.insert(argv.end(), {address.c_str(), nullptr});
        execv(argv[0], const_cast<char**>(argv.data()));
        // Reached only if execv failed. The parent then sees the child exit and returns false.
        _exit(127);
    }
    // 100 rounds of a probe, which can wait 0.3 s, plus a 100 ms sleep: roughly 40 s at most.
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {   // died: port taken or bad config
            // Already reaped, so stop must not signal this pid.
            pid_ = -1;
            return false;
        }
        if (answers()) return true;
        sleepMs(100);
    }
    stop();
    return false;
}

bool PrivateSnmpd::answers() const
{
    // snmpEngineTime: snmpd's own, whichever of its modules the pass lines replace.
    test::ProgramResult r = client("snmpget", {".1.3.6.1.6.3.10.2.1.3.0"}, {"-t", "0.3", "-r", "0"});
    // A reply needs both a zero exit and an INTEGER value; an error text printed with exit 0 does
    // not count.
    return r.exitCode == 0 && r.out.find("INTEGER") != std::string::npos;
}

void PrivateSnmpd::stop()
{
    // Also keeps kill away from pid 0, which would signal the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!waitExited(pid_, 5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

test::ProgramResult PrivateSnmpd::client(const std::string& tool,
                                         const std::vector<std::string>& operands,
                                         const std::vector<std::string>& options) const
{
    // -On prints numeric OIDs and -Oe prints enumerations as numbers. Options precede the target
    // and operands follow it, as in snmpset … target oid s text.
    std::vector<std::string> argv = {"-v2c", "-c", endpoint_.community, "-On", "-Oe"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(target());
    argv.insert(argv.end(), operands.begin(), operands.end());
    // POSIXLY_CORRECT: a negative value after the target is an operand, not an option.
    return test::runProgram("/usr/bin/" + tool, argv,
                            {{"MIBS", ""}, {"SNMPCONFPATH", dir_}, {"POSIXLY_CORRECT", "1"},
                             {"SNMP_PERSISTENT_DIR", dir_ + "/persist"}});
}

test::ProgramResult PrivateSnmpd::get(const std::vector<std::string>& oids) const
{
    return client("snmpget", oids, kTimeouts);
}

test::ProgramResult PrivateSnmpd::getNext(const std::string& oid) const
{
    return client("snmpgetnext", {oid}, kTimeouts);
}

test::ProgramResult PrivateSnmpd::walk(const std::string& oid) const
{
    return client("snmpwalk", {oid}, kTimeouts);
}

test::ProgramResult PrivateSnmpd::set(const std::string& oid, const std::string& type,
                                      const std::string& value) const
{
    return client("snmpset", {oid, type, value}, kTimeouts);
}

std::string PrivateSnmpd::log() const { return test::readWholeFile(dir_ + "/snmpd.log"); }

} // namespace qv::e2e
