// SPDX-License-Identifier: GPL-3.0-or-later
// Language texts: which language file is in use, and the texts read from it.
//
// A language file is an ini file in GB18030 with the section "Setting" (key "Language" = the
// language it provides: "中文", "English" or "Deutsch") and the section "String" holding every
// text by key. The English file is built into the program and written out as
// Language/Multi_eng.ini when no file provides the configured language.
//
// Keys are looked up without regard to letter case. Write keys as string literals where they
// are used (LoadText("ID_LeftView_Slave")), or in a table of literals for a computed family
// (ID_FAULT_<code>): the key-coverage test collects every literal that looks like a key from
// the sources and checks it in all three language files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "program/app_state.h"

namespace velmora {

// The text of a key that no language file holds.
inline constexpr char kTextNotFound[] = "Not found";

// Texts are read into a buffer of 1000 characters; captions of dialog controls into a buffer of
// 1000 bytes, i.e. 500 two-byte characters, so a caption holds at most 499 characters (see
// IniFile::Get for how the size counts).
inline constexpr std::size_t kTextBufferSize = 1000;
inline constexpr std::size_t kCaptionBufferSize = 500;

// Language index of a language name: 0 "中文", 1 "English", 2 "Deutsch", -1 for any other.
int LanguageIndexOf(std::string_view name);

// The language of the desktop, which a first start records in setting.ini: the locale is the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; a German one ("de",
// "de_DE.UTF-8", "de_AT@euro") gives "Deutsch", a Chinese one ("zh_CN.UTF-8", "zh_TW") "中文",
// any other, "C" and "POSIX" included, and no locale at all "English".
std::string DesktopLanguage();

// Chooses the language file for a language name (empty: the name stored in setting.ini,
// "English" when none is stored; the file may be GB18030 or UTF-8, with or without a byte-order
// mark, and the name is written back in the encoding it was read in): the first file of
// Language/*.ini, in the order the names sort without regard to case, whose [Setting] Language
// equals the name exactly. Without one, the
// built-in English file is written as Language/Multi_eng.ini and English is used. Records the
// file (AppState::SetLanguageFile), the index (LanguageIndex; an unknown name leaves it as it
// is) and the name in setting.ini.
// Setting.ini and language files larger than kMaxIniFileBytes are not read; they are named
// in the error, and setting.ini is then left as it is.
// An error means a file could not be written or was too large; the language is chosen all the same
// (the built-in English texts stand in for a file that could not be written), so the caller may
// show the error and go on.
Status SetLanguage(const std::string& name, const AppPaths& paths);
// The same with the paths of AppState::Get().
Status SetLanguage(const std::string& name);

// The languages the files of Language/*.ini provide ([Setting] Language, files in the order
// SetLanguage looks at them), each once; files that name none are left out.
std::vector<std::string> AvailableLanguages(const AppPaths& paths);
// The language of the file in use ("English" before one is chosen).
std::string LanguageInUse();
// Records `name` in setting.ini as the language of the next start, in the encoding the stored
// name was read in; the texts in use stay as they are until then.
Status StoreLanguageForNextStart(const std::string& name, const AppPaths& paths);

// The text of a key in section "String" of the language file in use, "Not found" when the key
// is missing; the two characters backslash and n become a line break. Before a language is
// chosen, or when the file in use can no longer be read, the built-in English file answers.
std::string LoadText(std::string_view key);

// The text with its "%s" places filled in order, in one pass, so that a place's own "%s" stays
// as it is; places beyond the text's are dropped, places it lacks stay empty.
std::string FillPlaces(const std::string& text, const std::vector<std::string>& places);
// LoadText with its places filled.
std::string LoadText(std::string_view key, const std::vector<std::string>& places);

// Window title "IDD<dialog>_Title" and control caption "IDD<dialog>_<control>" as Relabel
// reads them: empty when the key is missing, no backslash-n replacement, at most 499
// characters.
std::string LoadDialogTitle(int dialog);
std::string LoadControlCaption(int dialog, int control);

// The texts of a key in every language: each language file beside the one in use and the
// built-in English file, for windows that keep one size whatever the language (a file that
// lacks the key adds nothing). Captions as LoadDialogTitle and LoadControlCaption read them.
std::vector<std::string> DialogTitleInEveryLanguage(int dialog);
std::vector<std::string> ControlCaptionInEveryLanguage(int dialog, int control);

// The text of a key in the built-in English file alone ("Not found" when it lacks the key),
// for reports that must not depend on a language file.
std::string BuiltinEnglishText(std::string_view key);

// True when the language file in use holds the key (the built-in English file before a
// language is chosen).
bool LanguageHasKey(std::string_view key);

}  // namespace velmora
