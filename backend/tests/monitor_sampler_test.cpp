// The machine sampler: its figures against what the kernel reports through
// other doors at the same moment, and exact arithmetic on a fixture /proc.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "backend/monitor/machine_sampler.h"
#include "backend/monitor/proc_readings.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

using namespace monitor;

TEST(MachineSamplerTest, FiguresAgreeWithTheKernelAtTheSameMoment) {
  TempDir disk;
  MachineSampler sampler("/proc", disk.path());
  const ServerSample sample = sampler.sample(kStartTime);
  struct sysinfo info {};
  ASSERT_EQ(sysinfo(&info), 0);
  struct statvfs fs {};
  ASSERT_EQ(statvfs(disk.path().c_str(), &fs), 0);

  EXPECT_EQ(sample.recorded_at_ms, to_unix_ms(kStartTime));
  EXPECT_EQ(sample.mem_total, static_cast<std::int64_t>(info.totalram) * info.mem_unit);
  EXPECT_GT(sample.ram_used, 0);
  EXPECT_LE(sample.ram_used, sample.mem_total);
  // Used memory is at least what is neither free nor buffers nor cache-able:
  // never more than total minus free.
  EXPECT_LE(sample.ram_used, sample.mem_total - static_cast<std::int64_t>(info.freeram) * info.mem_unit + (64 << 20));
  EXPECT_EQ(sample.disk_total, static_cast<std::int64_t>(fs.f_blocks) * static_cast<std::int64_t>(fs.f_frsize));
  EXPECT_NEAR(static_cast<double>(sample.disk_used), static_cast<double>((fs.f_blocks - fs.f_bfree) * fs.f_frsize),
              64.0 * (1 << 20));
  EXPECT_EQ(sample.cpu_cores, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_NEAR(static_cast<double>(sample.uptime), static_cast<double>(info.uptime), 2.0);
  EXPECT_NEAR(sample.load1, info.loads[0] / 65536.0, 0.5);
  EXPECT_NEAR(sample.load15, info.loads[2] / 65536.0, 0.2);
  // sysinfo counts threads; processes are at most that many.
  EXPECT_GT(sample.processes, 0);
  EXPECT_LE(sample.processes, info.procs + 50);
  EXPECT_GE(sample.connections, 0);
  EXPECT_GE(sample.cpu_usage, 0);
  EXPECT_LE(sample.cpu_usage, 100);
}

TEST(MachineSamplerTest, CpuUseBetweenTwoReadingsSeesABusyCore) {
  TempDir disk;
  MachineSampler sampler("/proc", disk.path());
  sampler.sample(kStartTime);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  volatile std::uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  const ServerSample busy = sampler.sample(kStartTime);
  // One spinning core out of N is at least 1/N of the machine, less noise.
  EXPECT_GT(busy.cpu_usage, 100.0 / busy.cpu_cores * 0.5);
  EXPECT_LE(busy.cpu_usage, 100);
  EXPECT_GE(busy.net_in, 0);
  EXPECT_GE(busy.net_out, 0);
}

void write_proc(const std::filesystem::path& proc, const std::string& stat, const std::string& net_dev) {
  std::filesystem::create_directories(proc / "net");
  write_file(proc / "stat", stat);
  write_file(proc / "net" / "dev", net_dev);
  write_file(proc / "meminfo", "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n");
  write_file(proc / "loadavg", "0.52 0.41 0.30 2/345 6789\n");
  write_file(proc / "uptime", "90061.77 12345.00\n");
  write_file(proc / "net" / "tcp",
             "  sl  local_address rem_address   st\n"
             "   0: 00000000:1F90 00000000:0000 0A 0\n"
             "   1: 0100007F:1F90 0100007F:D431 01 0\n");
  write_file(proc / "net" / "tcp6", "  sl  local_address rem_address   st\n   0: 0:1 0:2 01 0\n");
  std::filesystem::create_directories(proc / "1");
  std::filesystem::create_directories(proc / "42");
  std::filesystem::create_directories(proc / "self-not-a-pid");
}

std::string net_dev(std::uint64_t received, std::uint64_t sent) {
  return "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n"
         "    lo: 999999 1 0 0 0 0 0 0 999999 1 0 0 0 0 0 0\n"
         "  eth0: " +
         std::to_string(received) + " 5 0 0 0 0 0 0 " + std::to_string(sent) + " 5 0 0 0 0 0 0\n";
}

TEST(MachineSamplerTest, ReadsAFixtureProcExactly) {
  TempDir root;
  const auto proc = root.path() / "proc";
  write_proc(proc, "cpu  300 0 200 400 100 0 0 0 0 0\ncpu0 1 2 3 4\ncpu1 1 2 3 4\n", net_dev(1000, 500));
  MachineSampler sampler(proc, root.path());
  const ServerSample first = sampler.sample(kStartTime);
  // Since boot: 500 of 1000 jiffies idle (idle + iowait).
  EXPECT_DOUBLE_EQ(first.cpu_usage, 50);
  EXPECT_EQ(first.mem_total, 1000 * 1024);
  EXPECT_EQ(first.ram_used, 750 * 1024);
  EXPECT_EQ(first.cpu_cores, 2);
  EXPECT_DOUBLE_EQ(first.load1, 0.52);
  EXPECT_DOUBLE_EQ(first.load15, 0.30);
  EXPECT_EQ(first.uptime, 90061);
  EXPECT_EQ(first.processes, 2);
  EXPECT_EQ(first.connections, 2);  // the listening socket is not a connection
  EXPECT_EQ(first.net_in, 0);       // no earlier reading to compare with

  // 100 more jiffies, 20 of them idle; loopback traffic is not counted; a
  // counter that went back (interface reset) gives no rate instead of a huge one.
  write_proc(proc, "cpu  360 0 220 410 110 0 0 0 0 0\n", net_dev(1000 + 4096, 100));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const ServerSample second = sampler.sample(kStartTime);
  EXPECT_DOUBLE_EQ(second.cpu_usage, 80);
  EXPECT_GT(second.net_in, 0);
  EXPECT_LE(second.net_in, 4096 / 0.05);
  EXPECT_EQ(second.net_out, 0);
}

TEST(ProcReadingsTest, OddTextGivesZerosNotCrashes) {
  const std::string odd[] = {"", "\n\n", "cpu", "cpu x y z", "MemTotal: lots kB", ":::", "lo", "\xff\xfe\x00garbage"};
  for (const std::string& text : odd) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_cpu_times(text).total, 0u);
    EXPECT_EQ(parse_meminfo(text).total, 0u);
    EXPECT_EQ(parse_loadavg(text).load1, 0);
    EXPECT_EQ(parse_uptime_seconds(text), 0);
    EXPECT_EQ(parse_net_dev(text).received, 0u);
    EXPECT_EQ(count_connections(text), 0);
  }
  // Without MemAvailable (old kernels): free + buffers + cached.
  const MemoryInfo old = parse_meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 150 kB\n");
  EXPECT_EQ(old.available, 300u * 1024);
}

}  // namespace
}  // namespace tessel::backend::testing
