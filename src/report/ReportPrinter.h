// SPDX-License-Identifier: GPL-3.0-or-later
// The commissioning report laid out on pages: a PDF file (QPdfWriter) or a printer, the same
// layout for the window and for velmora-cli. Needs Qt's GUI module only, no widgets: the
// command line runs it on the offscreen platform (ReportPrinting).
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "report/report.h"
#include "report/report_html.h"

class QPagedPaintDevice;
class QTextDocument;
class QGuiApplication;

namespace velmora {

// The document as Qt lays it out: header rows of tables repeat on each page.
std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& document);

// Paints the document on a paged device whose page size and margins are set, with "Page n of
// m" at the foot of every page. Returns the number of pages.
int PaintReport(const ReportDocument& document, QPagedPaintDevice& device);

// Writes the report as PDF to `path` (replaced whole, or left as it was).
Status SaveReportPdf(const std::string& path, const ReportDocument& document, PaperSize paper);

// A GUI application for a program without one (velmora-cli): made on the offscreen platform
// while this lives, so that fonts can be found without a display. Does nothing when the program
// has an application already.
class ReportPrinting {
  public:
    ReportPrinting();
    ~ReportPrinting();
    ReportPrinting(const ReportPrinting&) = delete;
    ReportPrinting& operator=(const ReportPrinting&) = delete;

  private:
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace velmora
