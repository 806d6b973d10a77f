#include "environment_defaults.hpp"

#include <glib.h>

#include <cstdlib>
#include <mutex>

namespace quorvex::window {

namespace {

std::mutex defaults_mutex;
std::vector<std::string> defaulted_names;

}  // namespace

void set_default_env(const char* name, const char* value) {
  if (std::getenv(name) != nullptr) return;
  setenv(name, value, 0);
  const std::lock_guard lock(defaults_mutex);
  defaulted_names.emplace_back(name);
}

std::vector<std::string> environment_without_defaults() {
  gchar** environment = g_get_environ();
  {
    const std::lock_guard lock(defaults_mutex);
    for (const auto& name : defaulted_names) environment = g_environ_unsetenv(environment, name.c_str());
  }
  std::vector<std::string> entries;
  for (gchar** entry = environment; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  g_strfreev(environment);
  return entries;
}

}  // namespace quorvex::window
