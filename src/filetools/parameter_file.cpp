#include "filetools/parameter_file.h"

#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "filetools/kvp_codec.h"

namespace velmora {

namespace {

// Texts before the pairs (N and the five station texts) and after them (N again).
constexpr std::size_t kHeadTexts = 6;
constexpr std::size_t kFrameTexts = kHeadTexts + 1;

Error Refused(const char* what, const std::string& why) {
    return Error{std::string(what) + "\n" + why};
}

}  // namespace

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

Result<ParameterFile> ParameterFileFromTexts(const std::vector<std::string>& texts) {
    if (texts.empty()) return Refused(kParameterFileEmpty, "The file holds no texts.");
    if (texts.size() < kFrameTexts)
        return Refused(kParameterFileBroken,
                       Format("The file holds %zu text(s); a parameter file has at least %zu.",
                              texts.size(), kFrameTexts));
    if (texts.front() != texts.back())
        return Refused(kParameterFileBroken,
                       "The first text (\"" + texts.front() + "\") and the last (\"" +
                           texts.back() + "\") should both be the number of code and value texts.");
    const std::size_t pairsTexts = texts.size() - kFrameTexts;
    const bool decimal = texts.front().find_first_not_of("0123456789") == std::string::npos;
    std::optional<long long> n =
        decimal ? ParseWholeNumber(texts.front(), 0, 0x7FFFFFFF) : std::nullopt;
    if (!n || static_cast<std::size_t>(*n) != pairsTexts)
        return Refused(kParameterFileBroken,
                       Format("The file says it holds \"%s\" code and value texts but holds %zu.",
                              texts.front().c_str(), pairsTexts));
    if (pairsTexts % 2 != 0)
        return Refused(kParameterFileBroken,
                       Format("The file holds %zu code and value texts, which is not a whole "
                              "number of pairs.",
                              pairsTexts));

    ParameterFile file{texts[1], texts[2], texts[3], texts[4], texts[5], {}};
    file.values.reserve(pairsTexts / 2);
    for (std::size_t k = kHeadTexts; k + 1 < texts.size(); k += 2)
        file.values.emplace_back(texts[k], texts[k + 1]);
    return file;
}

Result<ParameterFile> ReadParameterFile(const std::string& path) {
    Result<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return Refused(kParameterFileEmpty, path + ": " + bytes.error() + ".");
    if (bytes->empty()) return Refused(kParameterFileEmpty, path + ": the file is empty.");
    Result<std::vector<std::string>> texts = DecodeTextList(*bytes);
    if (!texts) return Refused(kParameterFileBroken, path + ": " + texts.error());
    Result<ParameterFile> file = ParameterFileFromTexts(*texts);
    if (!file) {
        // Keep the first line and name the file on the second.
        const std::string& why = file.error();
        const std::size_t cut = why.find('\n');
        return Error{why.substr(0, cut) + "\n" + path + ": " + why.substr(cut + 1)};
    }
    return file;
}

Status WriteParameterFile(const std::string& path, const ParameterFile& file) {
    return ReplaceFile(path, ParameterFileBytes(file));
}

}  // namespace velmora
