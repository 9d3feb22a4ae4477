// SPDX-License-Identifier: GPL-3.0-or-later
// The three language files against each other and against the keys the program reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "base/embedded.h"
#include "base/text.h"
#include "data/ini_file.h"
#include "data/text_codec.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// VELMORA_SOURCE_DIR comes from the build, so the test reads the files in the source tree, not
// copies of them.
const fs::path kSourceDir = VELMORA_SOURCE_DIR;

using test::ReadBytes;

// nameColumn and optionsColumn are the values expected under ID_ParaName and ID_ParaMemo in that
// file.
struct Language {
    const char* file;
    const char* name;
    const char* nameColumn;
    const char* optionsColumn;
};
// kLanguages[0] is English. Its keys are the reference set that the other files are compared
// against.
const Language kLanguages[] = {
    {"Multi_eng.ini", "English", "Name_EN", "Options_EN"},
    {"Multi_ch.ini", "中文", "Name_CN", "Options_CN"},
    {"Multi_de.ini", "Deutsch", "Name_DE", "Options_DE"},
};

IniFile LoadLanguage(const Language& l) {
    return IniFile::Parse(ReadBytes(kSourceDir / "data/language" / l.file));
}

// Keys are lower-cased so the files are compared regardless of key case. Two keys differing only
// in case collapse into one here. The cast to unsigned char keeps std::tolower defined for bytes
// at or above 0x80, which occur in GB18030 text.
std::set<std::string> LowerKeys(const IniFile& ini) {
    std::set<std::string> keys;
    for (const auto& [key, value] : ini.Entries("String")) {
        std::string lower = key;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        keys.insert(lower);
    }
    return keys;
}

TEST(LanguageFiles, AreWellFormedAndHoldTheSameKeys) {
    std::set<std::string> englishKeys = LowerKeys(LoadLanguage(kLanguages[0]));
    // More than 200 keys guards against a file that parsed as nearly empty, which would make the
    // comparisons pass vacuously.
    ASSERT_GT(englishKeys.size(), 200u);
    for (const Language& l : kLanguages) {
        std::string bytes = ReadBytes(kSourceDir / "data/language" / l.file);
        SCOPED_TRACE(l.file);
        // CR LF everywhere, and nothing that does not decode.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "byte " << i;
            }
        }
        // A replacement character in the decoded UTF-8 means some bytes are not valid GB18030.
        EXPECT_EQ(Gb18030ToUtf8(bytes).find("\uFFFD"), std::string::npos);

        IniFile ini = IniFile::Parse(bytes);
        EXPECT_EQ(ini.Get("Setting", "Language"), l.name);
        EXPECT_EQ(ini.Get("String", "ID_ParaName"), l.nameColumn);
        EXPECT_EQ(ini.Get("String", "ID_ParaMemo"), l.optionsColumn);
        EXPECT_EQ(LowerKeys(ini), englishKeys);
        // seen compares exact keys, so it flags a key that appears twice with the same spelling.
        // Keys differing only in case are caught by the LowerKeys comparison instead.
        std::set<std::string> seen;
        for (const auto& [key, value] : ini.Entries("String")) {
            EXPECT_FALSE(value.empty()) << key;
            EXPECT_TRUE(seen.insert(key).second) << "twice: " << key;
        }
    }
}

TEST(LanguageFiles, BuiltInEnglishIsTheShippedFileByteForByte) {
    std::string file = ReadBytes(kSourceDir / "data/language/Multi_eng.ini");
    EXPECT_EQ(std::string(embedded::BuiltinEnglishIni()), file);
    // The curly quotation marks of message 4 are the GB characters A1B0 and A1B1.
    EXPECT_NE(file.find("select \xA1\xB0Slave Function Code\xA1\xB1"
                        "based"),
              std::string::npos);
    IniFile ini = IniFile::Parse(file);
    // Texts with blanks at their ends keep them.
    EXPECT_EQ(ini.Get("String", "ID_MESBOX_20"),
              "Velmora Jx does not support initialization to factory defaults. ");
    EXPECT_EQ(ini.Get("String", "ID_MESBOX_38_1"), " slaver's function groups, cover it?");
    EXPECT_EQ(ini.Get("String", "ID_ParaTable_listColumn_2"), "Firmware version");
}

// ---- keys the program reads ----------------------------------------------------------------

// Source text without comments, string literals kept.
std::string WithoutComments(const std::string& text) {
    // String and character literals are copied whole, from the opening quote to the matching one.
    // A backslash skips the next character, so an escaped quote does not end the literal. A
    // character literal like '"' therefore cannot start a false string. For example, x = "a//b";
    // // c becomes x = "a//b"; followed by a newline.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c)
                j += text[j] == '\\' ? 2 : 1;
            out.append(text, i, j + 1 - i);
            // i now points at the closing quote, and the loop's ++i steps past it.
            i = j;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // The scan stops on the newline. One '\n' is written, and ++i skips the original, so
            // line counts stay the same.
            while (i < text.size() && text[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            // A block comment is dropped with nothing put in its place. An unterminated one ends
            // the text.
            std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            out += c;
        }
    }
    return out;
}

struct SourceFile {
    fs::path path;
    std::string code;    // without comments
    // header is empty for a .h file itself and for a .cpp file that has no header of the same
    // name.
    std::string header;  // the header of the same name, without comments
};

std::vector<SourceFile> Sources() {
    std::vector<SourceFile> files;
    // Headers are also scanned on their own, so keys written in a .h file are found even without a
    // matching .cpp.
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        fs::path header = entry.path();
        header.replace_extension(".h");
        files.push_back({entry.path(), WithoutComments(ReadBytes(entry.path())),
                         ext == ".cpp" && fs::exists(header) ? WithoutComments(ReadBytes(header))
                                                             : std::string()});
    }
    return files;
}

// A number written as a literal or as a named constant of the file or its header
// (MessageDialog::kDialogNumber); -1 when it cannot be told.
int ResolveNumber(const SourceFile& f, std::string expr) {
    // Literal numbers are read directly. Otherwise only the last part of a qualified name is kept,
    // and anything that is not a plain identifier, such as "a + 1", gives -1. The name is then
    // searched as "name = 123" or "name{123", first in the file and then in its header. For
    // example, "MessageDialog::kDialogNumber" with "kDialogNumber = 135" in the header gives 135.
    expr = Trim(expr);
    if (!expr.empty() && std::isdigit(static_cast<unsigned char>(expr[0])))
        return static_cast<int>(LeadingInt(expr));
    if (std::size_t colon = expr.rfind("::"); colon != std::string::npos)
        expr = expr.substr(colon + 2);
    if (!std::regex_match(expr, std::regex("[A-Za-z_]\\w*"))) return -1;
    std::regex definition("\\b" + expr + "\\s*(?:=|\\{)\\s*(\\d+)");
    std::smatch m;
    for (const std::string* text : {&f.code, &f.header})
        if (std::regex_search(*text, m, definition)) return std::stoi(m[1]);
    return -1;
}

struct KeyUse {
    std::string key;
    // where holds the source path relative to the source tree, or a label for a key family built
    // at run time.
    std::string where;
};

// Each source file is scanned for keys in three forms: whole keys written as literals,
// DialogCaptions declarations, and Relabel calls. Numbers that cannot be resolved are added to
// problems instead of being skipped silently.
std::vector<KeyUse> KeysTheProgramReads(std::vector<std::string>& problems) {
    std::vector<KeyUse> uses;
    // Whole keys written as string literals: LoadText("ID_LeftView_Slave"), key tables.
    const std::regex literal("\"((?:IDD\\d+_\\w+)|(?:ID_\\w+)|(?:IDS_\\w+)|(?:AFX_IDS_\\w+))\"");
    // constexpr DialogCaptions kCaptions{135, true, {1112, 1113}};
    const std::regex captions(
        "DialogCaptions\\s+(\\w+)\\s*\\{\\s*([^,{}]+),\\s*(true|false)\\s*,\\s*\\{([^}]*)\\}\\s*"
        "\\}");
    const std::regex relabel("\\bRelabel\\s*\\(\\s*[^,()]+,\\s*([^()]+?)\\s*\\)");

    for (const SourceFile& f : Sources()) {
        std::string name = fs::relative(f.path, kSourceDir).string();
        for (std::sregex_iterator it(f.code.begin(), f.code.end(), literal), end; it != end; ++it)
            if ((*it)[1].str().back() != '_') uses.push_back({(*it)[1], name});

        // Both maps are per file. A Relabel call can therefore only be matched by a DialogCaptions
        // declaration in the same file.
        std::map<std::string, int> declared;  // declaration name -> dialog number
        std::set<int> dialogs;
        for (std::sregex_iterator it(f.code.begin(), f.code.end(), captions), end; it != end;
             ++it) {
            int dialog = ResolveNumber(f, (*it)[2]);
            if (dialog < 0) {
                problems.push_back(name + ": dialog number " + (*it)[2].str() + " unknown");
                continue;
            }
            declared[(*it)[1]] = dialog;
            dialogs.insert(dialog);
            if ((*it)[3] == "true") uses.push_back({Format("IDD%d_Title", dialog), name});
            for (const std::string& id : SplitSkipEmpty((*it)[4].str(), ',')) {
                int control = ResolveNumber(f, id);
                if (control < 0)
                    problems.push_back(name + ": control id " + Trim(id) + " unknown");
                else
                    uses.push_back({Format("IDD%d_%d", dialog, control), name});
            }
        }

        if (f.path.stem() == "WindowTexts") continue;  // where Relabel itself is defined
        // The second argument is accepted if it is either "<declaration>.dialog" naming a
        // declaration of this file, or a number, literal or named, of a dialog declared here. An
        // argument that cannot be resolved counts as a problem.
        for (std::sregex_iterator it(f.code.begin(), f.code.end(), relabel), end; it != end; ++it) {
            std::string arg = (*it)[1];
            bool ok = false;
            if (std::size_t dot = arg.find(".dialog"); dot != std::string::npos)
                ok = declared.count(Trim(arg.substr(0, dot))) > 0;
            else if (int n = ResolveNumber(f, arg); n >= 0)
                ok = dialogs.count(n) > 0;
            if (!ok)
                problems.push_back(name + ": Relabel(..., " + arg +
                                   ") needs a DialogCaptions declaration of that dialog in the "
                                   "same file");
        }
    }
    return uses;
}

TEST(LanguageFiles, HoldEveryKeyTheProgramReads) {
    std::vector<std::string> problems;
    std::vector<KeyUse> uses = KeysTheProgramReads(problems);
    // Problems are reported as non-fatal failures, so the key checks below still run.
    for (const std::string& p : problems)
        ADD_FAILURE() << p;

    // Families whose keys are put together at run time.
    for (int code = 1; code <= 81; ++code)
        if (code != 15 && (code <= 51 || code == 81))
            uses.push_back({Format("ID_FAULT_%d", code), "fault names"});
    for (int i = 0; i <= 4; ++i)
        uses.push_back({Format("ID_PROCESS_%d", i), "running process"});
    for (int i = 1; i <= 12; ++i)
        uses.push_back({Format("ID_TOOLTIP_%d", i), "toolbar"});

    // The message boxes and the language module are there from the start, so the scan must see
    // at least their keys.
    auto used = [&](const char* key) {
        return std::any_of(uses.begin(), uses.end(), [&](const KeyUse& u) { return u.key == key; });
    };
    EXPECT_TRUE(used("ID_MESBOX_23"));
    EXPECT_TRUE(used("ID_page1_MES_1"));
    EXPECT_TRUE(used("IDD153_2"));

    // Every key read, whether found in the scan or added by hand, must exist in all three language
    // files. The failure message names the file, the key and where the key is used.
    for (const Language& l : kLanguages) {
        IniFile ini = LoadLanguage(l);
        for (const KeyUse& u : uses)
            EXPECT_TRUE(ini.Has("String", u.key))
                << l.file << " lacks " << u.key << " (" << u.where << ")";
    }
}

}  // namespace
}  // namespace velmora
