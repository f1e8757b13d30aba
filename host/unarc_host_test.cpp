/*
 * Converts one summer noon with mktime, first without and then with a SteadyTimeZone alive, for TZ
 * unset and for two named zones.
 */
#include "host/unarc_host.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace diz {
namespace {

// The readers' time conversions give what they would without it, and TZ
// is as it was afterwards.
TEST(SteadyTimeZoneTest, KeepsTheZoneAndTheEnvironment) {
  const char* before = std::getenv("TZ");
  // Copied, since the setenv and unsetenv calls below may invalidate the pointer.
  const std::string saved = before != nullptr ? before : "";
  std::tm summer{};
  summer.tm_year = 123;
  summer.tm_mon = 6;
  summer.tm_mday = 1;
  summer.tm_hour = 12;
  // Lets mktime decide whether summer time holds on 1 July 2023.
  summer.tm_isdst = -1;
  for (const char* tz : {static_cast<const char*>(nullptr), "UTC", "Europe/Helsinki"}) {
    if (tz != nullptr) setenv("TZ", tz, 1);
    else unsetenv("TZ");
    // mktime rewrites its argument, tm_isdst included, so each conversion needs a fresh copy.
    std::tm copy = summer;
    const std::time_t plain = std::mktime(&copy);
    {
      SteadyTimeZone zone;
      copy = summer;
      EXPECT_EQ(plain, std::mktime(&copy)) << (tz ? tz : "TZ unset");
    }
    const char* after = std::getenv("TZ");
    if (tz == nullptr) EXPECT_EQ(nullptr, after);
    else EXPECT_STREQ(tz, after);
  }
  if (before != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace diz
