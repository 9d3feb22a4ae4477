// SPDX-License-Identifier: GPL-3.0-or-later
// Files compiled into the program byte for byte at build time (see cmake/embed.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::embedded {

extern const unsigned char kDefaultSettingIni[];
extern const std::size_t kDefaultSettingIni_size;
extern const unsigned char kBuiltinEnglishIni[];
extern const std::size_t kBuiltinEnglishIni_size;
extern const unsigned char kShippedEarlier[];
extern const std::size_t kShippedEarlier_size;

inline std::string_view DefaultSettingIni() {
    return {reinterpret_cast<const char*>(kDefaultSettingIni), kDefaultSettingIni_size};
}
inline std::string_view BuiltinEnglishIni() {
    return {reinterpret_cast<const char*>(kBuiltinEnglishIni), kBuiltinEnglishIni_size};
}
// "<checksum> <path>" lines: every earlier shipped copy of a file of a program directory.
inline std::string_view ShippedEarlier() {
    return {reinterpret_cast<const char*>(kShippedEarlier), kShippedEarlier_size};
}

}  // namespace velmora::embedded
