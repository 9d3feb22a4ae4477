// SPDX-License-Identifier: GPL-3.0-or-later
// Flags shared between the window thread and the line workers. Each is an atomic so that a
// worker and a window timer may read and write them at any moment.
#pragma once

#include <atomic>

namespace velmora {

// The converter network is connected; background polling may use the line.
inline std::atomic<bool> NetworkConnected{false};

// Online state of the current station, kept by the station online check and the status page.
inline std::atomic<bool> StationOnline{false};
inline std::atomic<bool> StationConfirmed{false};
inline std::atomic<bool> ConverterRunning{false};
// The current station's converter takes its run commands over the line (the status page's
// Communication box is checked): with ConverterRunning, only the line can stop its motor.
inline std::atomic<bool> ConverterUnderLineControl{false};
inline std::atomic<bool> ListPollIdle{true};
inline std::atomic<bool> PollWorkerIdle{true};

// Station view and page notifications.
inline std::atomic<bool> StatusPageActive{false};
inline std::atomic<bool> StatusPageShown{false};
inline std::atomic<bool> ParameterPageShown{false};
inline std::atomic<bool> StationSelectionChanged{false};
inline std::atomic<bool> StatusPageMonitoring{false};

// Version comparison of the current station against the connected converter.
inline std::atomic<bool> VersionsDiffer{false};
inline std::atomic<bool> StationVersionOlder{false};

// Parameter transfer.
inline std::atomic<bool> TransferRunning{false};
inline std::atomic<bool> UploadFinished{false};

// Number of the operator message shown next, and the language index (0 zh, 1 en, 2 de).
inline std::atomic<int> MessageNumber{0};
inline std::atomic<int> LanguageIndex{0};

// Poll periods that take effect when the station list and the status page start their timers;
// 0 until the line is first opened, then 100 ms.
inline std::atomic<int> StationListPollIntervalMs{0};
inline std::atomic<int> StatusPollIntervalMs{0};

}  // namespace velmora
