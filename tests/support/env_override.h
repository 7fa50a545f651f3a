// Sets or removes environment variables for one scope and puts the old
// values back afterwards.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace norvane::testing {

inline void setEnvVar(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  // An empty value removes the variable there.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
#endif
}

class EnvOverride {
 public:
  explicit EnvOverride(const std::map<std::string, std::optional<std::string>>& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      setEnvVar(name, value);
    }
  }
  ~EnvOverride() {
    for (const auto& [name, value] : saved_) setEnvVar(name, value);
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace norvane::testing
