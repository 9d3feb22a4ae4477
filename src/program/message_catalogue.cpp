// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/message_catalogue.h"

#include "program/app_state.h"
#include "program/language.h"

namespace velmora {

namespace {

// Widths in pixels per language, fitted to each message's text in that language.
const MessageEntry kOkMessages[] = {
    {1, "ID_MESBOX_1", {175, 192, 258}},   {2, "ID_MESBOX_2", {185, 280, 269}},
    {3, "ID_MESBOX_3", {204, 193, 230}},   {4, "ID_MESBOX_4", {340, 532, 471}},
    {5, "ID_MESBOX_5", {185, 284, 246}},   {6, "ID_MESBOX_6", {175, 277, 233}},
    {7, "ID_MESBOX_7", {185, 219, 198}},   {8, "ID_MESBOX_8", {174, 186, 240}},
    {9, "ID_MESBOX_9", {234, 294, 294}},   {10, "ID_MESBOX_10", {205, 296, 294}},
    {11, "ID_MESBOX_11", {205, 266, 300}}, {12, "ID_MESBOX_12", {130, 186, 210}},
    {13, "ID_MESBOX_13", {142, 170, 189}}, {14, "ID_MESBOX_14", {164, 252, 244}},
    {15, "ID_MESBOX_15", {130, 160, 188}}, {16, "ID_MESBOX_16", {236, 282, 284}},
    {17, "ID_MESBOX_17", {205, 443, 440}}, {18, "ID_MESBOX_18", {158, 202, 197}},
    {19, "ID_MESBOX_19", {158, 238, 288}}, {20, "ID_MESBOX_20", {254, 391, 466}},
    {21, "ID_MESBOX_21", {250, 347, 360}}, {22, "ID_MESBOX_22", {150, 252, 234}},
    {23, "ID_MESBOX_23", {174, 240, 238}}, {24, "ID_MESBOX_24", {130, 252, 236}},
    {25, "ID_MESBOX_25", {216, 230, 246}}, {26, "ID_MESBOX_26", {142, 184, 198}},
    {27, "ID_MESBOX_27", {158, 182, 235}}, {28, "ID_MESBOX_28", {205, 378, 362}},
    {29, "ID_MESBOX_29", {280, 357, 460}}, {30, "ID_MESBOX_30", {280, 394, 502}},
    {31, nullptr, {200, 329, 354}},        {32, "ID_MESBOX_32", {174, 240, 264}},
    {33, "ID_MESBOX_33", {276, 364, 390}}, {34, "ID_MESBOX_34", {158, 238, 236}},
    {35, "ID_MESBOX_35", {142, 196, 198}}, {36, "ID_MESBOX_36", {158, 238, 304}},
    {37, "ID_MESBOX_37", {205, 324, 320}}, {39, "ID_MESBOX_39", {160, 240, 240}},
};

// Numbers 38 to 40 of the Yes/No box; its 39 is a different message from the OK table's 39, so the
// two tables must never be merged or searched together.
const MessageEntry kYesNoMessages[] = {
    {38, "ID_page1_MES_1", {164, 288, 372}},
    {39, "ID_MESBOX_38_0", {296, 440, 416}},
    {40, "ID_page1_MES_2", {208, 380, 394}},
};

// Linear scan that returns a copy of the first entry with the number, or nothing; for example 38
// finds nothing in kOkMessages, which skips it.
template <std::size_t N>
std::optional<MessageEntry> Find(const MessageEntry (&table)[N], int number) {
    for (const MessageEntry& e : table)
        if (e.number == number) return e;
    return std::nullopt;
}

// An absent entry gives the empty text; a null key (OK message 31) takes the shared text from
// AppState; any other key goes to LoadText, which gives "Not found" for a key the language file
// lacks.
std::string TextOf(const std::optional<MessageEntry>& entry) {
    if (!entry) return {};
    if (!entry->key) return AppState::Get().SharedMessageText();
    return LoadText(entry->key);
}

}  // namespace

std::optional<MessageEntry> OkMessage(int number) {
    return Find(kOkMessages, number);
}
std::optional<MessageEntry> YesNoMessage(int number) {
    return Find(kYesNoMessages, number);
}

// The range check guards the three-element width array; for example a LanguageIndex of -1 gives 0
// instead of reading outside the array.
int MessageWidth(const MessageEntry& entry, int languageIndex) {
    return languageIndex >= 0 && languageIndex <= 2 ? entry.width[languageIndex] : 0;
}

std::string OkMessageText(int number) {
    return TextOf(OkMessage(number));
}

// Integer division centres the box. With main {0, 0, 800, 600} and width 200: left = (800 - 200 +
// 1) / 2 = 300, top = (600 - 99) / 2 = 250, and the height is always kMessageBoxHeight.
BoxRect MessageBoxPlacement(const BoxRect& main, int width) {
    return {main.left + (main.width - width + 1) / 2, main.top + (main.height - 99) / 2, width,
            kMessageBoxHeight};
}
// A number outside 38..40 has no entry here, so this returns the empty text.
std::string YesNoMessageText(int number) {
    return TextOf(YesNoMessage(number));
}

}  // namespace velmora
