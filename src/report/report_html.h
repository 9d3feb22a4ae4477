// SPDX-License-Identifier: GPL-3.0-or-later
// The commissioning report as one self-contained HTML file: its styles inside, for the screen
// and for printing (A4 or Letter, each table's header repeated on every page, sections kept
// from breaking where they can), nothing fetched from elsewhere.
#pragma once

#include <string>

#include "base/result.h"
#include "report/report.h"

namespace velmora {

enum class PaperSize { A4, Letter };

// The paper of the desktop's locale (LetterPaperLocale).
PaperSize LocalePaper();

std::string ReportHtml(const ReportDocument& document, PaperSize paper);

// Writes it to `path` as UTF-8, the file replaced whole or left as it was.
Status SaveReportHtml(const std::string& path, const ReportDocument& document, PaperSize paper);

}  // namespace velmora
