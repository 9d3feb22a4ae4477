// SPDX-License-Identifier: GPL-3.0-or-later
// The report's PDF pages, read back with pdftotext: whatever the length of its tables, the
// signature block stands whole on the last page, a section heading never ends a page without
// the start of its section, no page is empty and every footer counts the pages there are.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/ReportPrinter.h"
#include "support/files.h"

namespace velmora {
namespace {

// A report whose changes table has `rows` rows, followed by the downloads section: a table of
// one download, or the note that there were none.
ReportDocument Document(int rows, bool downloaded) {
    ReportDocument doc;
    doc.language = "en";
    doc.title = "Commissioning Report";
    ReportSection header;
    header.title = "Pump";
    header.fields = {{"Station", "Pump"}, {"Line", "COM1, 9600 bit/s, 8N1"}, {"Address", "1"}};
    doc.sections.push_back(header);
    ReportSection changes;
    changes.title = "ChangesHeading";
    changes.table = ReportTable{{"Code", "Name", "As found", "As left"}, {}};
    changes.table->rows.push_back({{"b1 group"}, true});
    for (int r = 1; r <= rows; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "R%03d", r);
        changes.table->rows.push_back({{code, "Acceleration time", "10.0", "25.5"}, false});
    }
    doc.sections.push_back(changes);
    ReportSection downloads;
    downloads.title = "DownloadsHeading";
    if (downloaded) {
        downloads.table = ReportTable{{"Time", "Written", "Read back"}, {}};
        downloads.table->rows.push_back(
            {{"2026-12-13 10:00:00", "3 / 3", "FirstDownloadRow"}, false});
    } else {
        downloads.notes = {"FirstDownloadRow"};
    }
    doc.sections.push_back(downloads);
    doc.signers = {"Technician", "Customer"};
    doc.signatureCaption = "Signature";
    doc.pageText = "Page %s of %s";
    return doc;
}

// The pages of the PDF as pdftotext separates them.
std::vector<std::string> PdfPages(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = test::ReadBytes(txt);
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\f', start)) != std::string::npos; start = feed + 1)
        pages.push_back(text.substr(start, feed - start));
    if (text.find_first_not_of(" \n", start) != std::string::npos)
        pages.push_back(text.substr(start));
    return pages;
}

// The page holding the text; -1 when none does.
int PageOf(const std::vector<std::string>& pages, const std::string& text) {
    for (std::size_t p = 0; p < pages.size(); ++p)
        if (pages[p].find(text) != std::string::npos) return static_cast<int>(p);
    return -1;
}

TEST(ReportPages, SignaturesStayWholeHeadingsKeepTheirSectionAndNoPageIsEmpty) {
    test::ScratchDir dir("report-pages");
    ASSERT_FALSE(dir.path().empty());
    const std::string pdf = (dir.path() / "report.pdf").string();
    // From a report of one page to one whose end runs well onto the second page: every
    // position of the page break through the last rows, the downloads and the signatures.
    for (int rows = 20; rows <= 60; ++rows)
        for (bool downloaded : {true, false}) {
            SCOPED_TRACE("rows " + std::to_string(rows) + (downloaded ? ", a download" : ", none"));
            ASSERT_TRUE(SaveReportPdf(pdf, Document(rows, downloaded), PaperSize::A4).ok());
            const std::vector<std::string> pages = PdfPages(pdf);
            ASSERT_FALSE(pages.empty());
            const int count = static_cast<int>(pages.size());
            for (int p = 0; p < count; ++p) {
                const std::string& page = pages[static_cast<std::size_t>(p)];
                const std::string footer =
                    "Page " + std::to_string(p + 1) + " of " + std::to_string(count);
                EXPECT_NE(page.find(footer), std::string::npos) << page;
                // Something besides the footer.
                std::string body = page;
                body.erase(body.find(footer) == std::string::npos ? body.size()
                                                                  : body.find(footer));
                EXPECT_NE(body.find_first_not_of(" \n"), std::string::npos) << "page " << p + 1;
            }
            const int last = count - 1;
            for (const char* signature : {"Technician: Signature", "Customer: Signature", "______"})
                EXPECT_EQ(PageOf(pages, signature), last) << signature;
            EXPECT_EQ(PageOf(pages, "ChangesHeading"), PageOf(pages, "R001"));
            EXPECT_EQ(PageOf(pages, "DownloadsHeading"), PageOf(pages, "FirstDownloadRow"));
        }
}

}  // namespace
}  // namespace velmora
