// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered operator messages: for each number the language key of its text and the width
// of its box per language. The OK box (MessageDialog) knows numbers 1 to 39, the Yes/No box
// (QuestionDialog) 38 to 40; 39 means a different message in each.
#pragma once

#include <optional>
#include <string>

namespace velmora {

// Numbers the program raises. OK box:
inline constexpr int kMsgProgramRunning = 7;   // "The programm has been running."
inline constexpr int kMsgSelectSlaveLeft = 9;  // "A slave must be selected from the left window."
inline constexpr int kMsgTransmissionError = 23;  // "Error occurs in data transmission."
inline constexpr int kMsgCannotOpenPort = 27;     // "Can not open the port!"
inline constexpr int kMsgSharedText = 31;         // the shared message text
inline constexpr int kMsgGroupNameOccupied = 34;  // "This group name has been occupied."
inline constexpr int kMsgStationLimit = 39;       // "Station number exceeds limitation!"
// Yes/No box:
inline constexpr int kAskDeleteSlave = 38;  // "Are you sure you want to delete the slave?"
inline constexpr int kAskOverwriteMode =
    39;  // "... has already exists, do you want to overwrite? "
inline constexpr int kAskDeleteMode =
    40;  // "Are you sure you want to delete the slave configuration mode?"
// Any number outside 38..40: the Yes/No box shows the shared message text.
inline constexpr int kAskSharedText = 0;

struct MessageEntry {
    int number = 0;
    const char* key = nullptr;  // nullptr: the box shows the shared message text
    int width[3] = {0, 0, 0};   // box width for the language index 0 zh, 1 en, 2 de
};

// The entry of a number in the OK box, or nothing (38 and numbers outside 1..39): the box then
// keeps its own layout and text.
std::optional<MessageEntry> OkMessage(int number);
// The entry of a number in the Yes/No box, or nothing (numbers outside 38..40 show the shared
// message text in the box's own layout).
std::optional<MessageEntry> YesNoMessage(int number);

// Width of the box for a language index; 0 for an index other than 0, 1, 2.
int MessageWidth(const MessageEntry& entry, int languageIndex);

// The text of a message as the box shows it (key text of the language in use, the shared text
// for entries without a key). A number without an entry gives the empty text.
std::string OkMessageText(int number);
std::string YesNoMessageText(int number);

// Screen rectangle of a message box: `width` wide, 100 high, centred over the main window's
// rectangle the way the boxes always placed themselves (the odd +1 and -99 included).
struct BoxRect {
    int left = 0, top = 0, width = 0, height = 0;
};
inline constexpr int kMessageBoxHeight = 100;
BoxRect MessageBoxPlacement(const BoxRect& mainWindow, int width);

}  // namespace velmora
