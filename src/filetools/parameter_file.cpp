// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/parameter_file.h"

#include <filesystem>
#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "filetools/kvp_codec.h"

namespace velmora {

namespace {

// Texts before the pairs (N and the five station texts) and after them (N again).
constexpr std::size_t kHeadTexts = 6;
// Seven texts frame the pairs: N and the five station texts in front, and N once more at the end.
constexpr std::size_t kFrameTexts = kHeadTexts + 1;

// A two-line refusal. The first line is a key with no places, and the second says why.
std::vector<KeyedText> Refused(const char* first, KeyedText why) {
    return {KeyedText{first, {}}, std::move(why)};
}

std::string Number(std::size_t n) {
    return std::to_string(n);
}

}  // namespace

// Keeps only Code and Current_Value of each row, in the order the rows are given.
ParameterFile ParameterFileOf(const std::string& name, const std::string& version,
                              const std::string& address, const std::string& power,
                              const std::string& comment,
                              const std::vector<ParameterRecord>& rows) {
    ParameterFile file{name, version, address, power, comment, {}};
    file.values.reserve(rows.size());
    for (const ParameterRecord& r : rows)
        file.values.emplace_back(r.code, r.currentValue);
    return file;
}

// Worked example: with 3 values, N is "6", and the list is "6", the five station texts, six pair
// texts, then "6". That makes 13 texts, which is kFrameTexts plus 6.
std::vector<std::string> ParameterFileTexts(const ParameterFile& file) {
    const std::string n = std::to_string(2 * file.values.size());
    std::vector<std::string> texts = {n,          file.name,   file.version, file.address,
                                      file.power, file.comment};
    texts.reserve(kFrameTexts + 2 * file.values.size());
    for (const auto& [code, value] : file.values) {
        texts.push_back(code);
        texts.push_back(value);
    }
    texts.push_back(n);
    return texts;
}

std::string ParameterFileBytes(const ParameterFile& file) {
    return EncodeTextList(ParameterFileTexts(file));
}

// The checks run in this order, so the message names the first layout rule that fails. For
// example, 13 texts starting and ending with "6" give pairsTexts 6, which matches N and is even.
Checked<ParameterFile> ParameterFileFromTexts(const std::vector<std::string>& texts) {
    if (texts.empty()) return Refused(kParameterFileEmpty, {"ID_KVP_NO_TEXTS", {}});
    if (texts.size() < kFrameTexts)
        return Refused(kParameterFileBroken,
                       {"ID_KVP_FEW_TEXTS", {Number(texts.size()), Number(kFrameTexts)}});
    if (texts.front() != texts.back())
        return Refused(kParameterFileBroken, {"ID_KVP_ENDS_DIFFER", {texts.front(), texts.back()}});
    const std::size_t pairsTexts = texts.size() - kFrameTexts;
    // Only digit strings reach ParseWholeNumber, so a sign or a space in N is refused as a wrong
    // count.
    const bool decimal = texts.front().find_first_not_of("0123456789") == std::string::npos;
    std::optional<long long> n =
        decimal ? ParseWholeNumber(texts.front(), 0, 0x7FFFFFFF) : std::nullopt;
    if (!n || static_cast<std::size_t>(*n) != pairsTexts)
        return Refused(kParameterFileBroken,
                       {"ID_KVP_COUNT_WRONG", {texts.front(), Number(pairsTexts)}});
    // N already equals pairsTexts here, so an odd N is reported as an odd count rather than a
    // wrong one.
    if (pairsTexts % 2 != 0)
        return Refused(kParameterFileBroken, {"ID_KVP_ODD_COUNT", {Number(pairsTexts)}});

    ParameterFile file{texts[1], texts[2], texts[3], texts[4], texts[5], {}};
    file.values.reserve(pairsTexts / 2);
    // The loop stops before the trailing N. With 13 texts, k takes 6, 8 and 10, giving the pairs
    // (6,7), (8,9) and (10,11).
    for (std::size_t k = kHeadTexts; k + 1 < texts.size(); k += 2)
        file.values.emplace_back(texts[k], texts[k + 1]);
    return file;
}

// Every refusal becomes three lines: what is wrong, the path, and why.
Checked<ParameterFile> ReadParameterFile(const std::string& path) {
    // The first line says what is wrong, the file is named on the second, why on the third.
    auto refused = [&path](const char* first, KeyedText why) {
        return std::vector<KeyedText>{{first, {}}, Verbatim(path), std::move(why)};
    };
    // Told before anything is read: a file picked by mistake may be as large as a disk.
    auto tooLarge = [&](std::uintmax_t size) {
        return refused(
            kParameterFileBroken,
            {"ID_KVP_TOO_LARGE", {std::to_string(size), std::to_string(kMaxParameterFileBytes)}});
    };
    std::error_code failed;
    // If the size cannot be learned, the reading is left to ReadWholeFile, which reports its own
    // reason.
    if (std::filesystem::is_regular_file(path, failed)) {
        const std::uintmax_t size = std::filesystem::file_size(path, failed);
        if (!failed && size > kMaxParameterFileBytes) return tooLarge(size);
    }
    Result<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return refused(kParameterFileEmpty, Verbatim(bytes.error() + "."));
    if (bytes->size() > kMaxParameterFileBytes) return tooLarge(bytes->size());  // it grew
    if (bytes->empty()) return refused(kParameterFileEmpty, {"ID_KVP_FILE_EMPTY", {}});
    // DecodeTextList refuses with a single line, so the front of its refusal is the whole reason.
    Checked<std::vector<std::string>> texts = DecodeTextList(*bytes);
    if (!texts) return refused(kParameterFileBroken, texts.refusal().front());
    Checked<ParameterFile> file = ParameterFileFromTexts(*texts);
    // The refusal's two lines are rebuilt around the path: its key stays first and its reason goes
    // last.
    if (!file) return refused(file.refusal().front().key.c_str(), file.refusal().back());
    return file;
}

Status WriteParameterFile(const std::string& path, const ParameterFile& file) {
    return ReplaceFile(path, ParameterFileBytes(file));
}

}  // namespace velmora
