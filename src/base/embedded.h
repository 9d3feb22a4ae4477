// Files compiled into the program byte for byte at build time (see cmake/embed.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::embedded {

extern const unsigned char kDefaultSettingIni[];
extern const std::size_t kDefaultSettingIni_size;
extern const unsigned char kBuiltinEnglishIni[];
extern const std::size_t kBuiltinEnglishIni_size;

inline std::string_view DefaultSettingIni() {
    return {reinterpret_cast<const char*>(kDefaultSettingIni), kDefaultSettingIni_size};
}
inline std::string_view BuiltinEnglishIni() {
    return {reinterpret_cast<const char*>(kBuiltinEnglishIni), kBuiltinEnglishIni_size};
}

}  // namespace velmora::embedded
