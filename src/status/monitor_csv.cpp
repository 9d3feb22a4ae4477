// SPDX-License-Identifier: GPL-3.0-or-later
#include "status/monitor_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "program/language.h"
#include "status/converter_words.h"

namespace velmora {

std::string LocalIsoTime(std::chrono::system_clock::time_point time) {
    return LocalTimeWithMilliseconds(time, "%Y-%m-%dT%H:%M:%S");
}

std::string MonitorCsvHeader() {
    std::string line = "time,state,fault";
    // The columns follow kMonitorValues in order, then X1 to X5, matching the fields MonitorCsvRow
    // writes one for one.
    for (const MonitorValue& value : kMonitorValues) {
        std::string label = BuiltinEnglishText(value.labelKey);
        if (!value.unit.empty()) label += " (" + std::string(value.unit) + ")";
        line += "," + CsvField(label);
    }
    for (int k = 1; k <= kInputCount; ++k)
        line += Format(",X%d", k);
    return line;
}

std::string MonitorCsvRow(const MonitorSample& sample) {
    const RegisterImage& image = sample.image;
    std::string line = LocalIsoTime(sample.time);
    line += "," + CsvField(BuiltinEnglishText(StateKey(StateOf(image.status))));
    std::string fault;
    // The fault column stays empty when the fault bit is clear or when FaultKey has no name for
    // the code.
    if (image.status & kStatusFault)
        if (std::optional<std::string> key = FaultKey(FaultCodeOf(image.status)))
            fault = BuiltinEnglishText(*key);
    line += "," + CsvField(fault);
    // A value whose block was never read leaves an empty field, so the column count stays the
    // same.
    for (const MonitorValue& value : kMonitorValues)
        line += "," + MonitorValueText(value, image).value_or("");
    // Unread inputs count as 0, so every input column then shows 0.
    const std::uint16_t inputs = image.Monitor(kRegDigitalInputs).value_or(0);
    for (int k = 0; k < kInputCount; ++k)
        line += InputActive(inputs, k) ? ",1" : ",0";
    return line;
}

std::string MonitorCsv(const std::vector<MonitorSample>& samples) {
    std::string text = MonitorCsvHeader() + "\n";
    for (const MonitorSample& sample : samples)
        text += MonitorCsvRow(sample) + "\n";
    return text;
}

Status SaveMonitorCsv(const std::string& path, const std::vector<MonitorSample>& samples) {
    // Spreadsheet programs take a file without the mark for the local code page and would
    // misread the units' characters.
    const std::string text = std::string(kUtf8ByteOrderMark) + MonitorCsv(samples);
    // Binary mode keeps each line end a single "\n" on every platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Error{path + ": " + std::strerror(errno)};
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is saved before fclose, which may change it. The error reported is the write's when
    // the write fell short, else the close's.
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written)
        return Error{path + ": " + std::strerror(written ? errno : writeError)};
    return {};
}

}  // namespace velmora
