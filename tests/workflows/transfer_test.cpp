// SPDX-License-Identifier: GPL-3.0-or-later
// Upload and download of a station table against the simulator: the whole file and a group,
// read-only rows, the encodings, version gaps, a silent converter, spoilt answers, a
// Disconnection in the middle, and a line that goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "base/text.h"
#include "comm/connection.h"
#include "data/param_value.h"
#include "program/message_catalogue.h"
#include "workflows/transfer.h"
#include "workflows/transfer_fixture.h"

namespace velmora {
namespace {

struct TransferRun {
    std::vector<TransferEntry> entries;
    TransferResults results;
    std::vector<std::string> progress;  // codes in the order they were reported
};

class TransferTest : public test::TransferFixture {
  protected:
    static TransferSettings Settings(bool upload, std::string group = "", bool blockReads = true) {
        TransferSettings s;
        s.upload = upload;
        s.options.blockReads = blockReads;
        s.groupScope = !group.empty();
        s.groupColumn = std::move(group);
        s.table = kTable;
        s.address = kAddress;
        return s;
    }

    // The dialog's course: the list on this thread, the exchanges on a worker, then (upload)
    // the storing pass here.
    TransferRun Transfer(const TransferSettings& s, std::atomic<int>* reported = nullptr,
                         const std::atomic<bool>* cancel = nullptr) {
        TransferRun run;
        Result<std::vector<TransferEntry>> list = BuildTransferList(*user_, *default_, s);
        EXPECT_TRUE(list.ok()) << list.error();
        if (!list.ok()) return run;
        run.entries = *list;
        std::thread worker([&] {
            TransferControl control;
            control.cancel = cancel;
            control.progress = [&](const TransferProgress& p) {
                if (p.verifying) return;
                EXPECT_EQ(p.count, run.entries.size());
                EXPECT_EQ(p.index, run.progress.size());
                run.progress.push_back(p.code);
                if (reported) ++*reported;
            };
            run.results = RunTransfer(run.entries, s, control);
        });
        worker.join();
        if (s.upload) {
            Status stored = StoreUploadedValues(*user_, *default_, s, run.entries, run.results);
            EXPECT_TRUE(stored.ok()) << stored.error();
        }
        return run;
    }

    static std::vector<std::string> Codes(const std::vector<TransferEntry>& entries) {
        std::vector<std::string> codes;
        for (const TransferEntry& e : entries)
            codes.push_back(e.code);
        return codes;
    }

    void SetCurrent(const std::string& code, const std::string& text) {
        SetField(code, "Current_Value", Cell::Text(text));
    }

    // The text a row must hold after an upload of the simulator's register.
    std::string Expected(const ParameterRecord& r) {
        int reg = SimRegister(*sim_, r.code);
        EXPECT_GE(reg, 0) << r.code;
        return RegisterToText(r.code, r.coefficient, r.attribute, static_cast<std::uint16_t>(reg));
    }
};

TEST_F(TransferTest, UploadStoresEveryRegisterInItsOwnRow) {
    SpreadSimValues();
    SetField("b0.20", "Coefficient", Cell::Int(10));
    Control(*sim_, "set b0.20 0x017C");
    Control(*sim_, "set b0.05 1234");    // coefficient 100
    Control(*sim_, "set E2.35 7");       // an option with three-digit values
    Control(*sim_, "set b0.01 7");       // an option of any other code
    Control(*sim_, "set E2.12 0x8005");  // sign and magnitude, coefficient 10

    TransferRun run = Transfer(Settings(true));
    const std::vector<ParameterRecord> rows = Rows(kTable);
    ASSERT_EQ(run.entries.size(), rows.size());
    EXPECT_EQ(run.progress, Codes(run.entries));
    EXPECT_EQ(run.results.failed, 0u);
    EXPECT_EQ(run.results.end, TransferEnd::Complete);
    EXPECT_TRUE(prompt_.messages().empty());
    EXPECT_TRUE(UploadFinished.load());
    EXPECT_GT(run.results.blockReads, 0u);

    std::map<std::string, std::string> values = CurrentValues();
    EXPECT_EQ(values["b0.20"], "38.0");
    EXPECT_EQ(values["b0.05"], "12.34");
    EXPECT_EQ(values["E2.35"], "007");
    EXPECT_EQ(values["b0.01"], "7");
    EXPECT_EQ(values["E2.12"], "-0.5");
    for (const ParameterRecord& r : rows)
        EXPECT_EQ(r.currentValue, Expected(r)) << r.code;
}

TEST_F(TransferTest, DownloadWritesTheTableButNotItsReadOnlyRows) {
    SetField("b0.20", "Coefficient", Cell::Int(10));
    SetCurrent("b0.20", "412.59");  // truncated, not rounded: 4125
    SetCurrent("E2.12", "-0.5");    // sign and magnitude: 0x8005
    SetCurrent("b0.10", "1234");    // read-only
    SetCurrent("S1.00", "12.3");    // read-only, locked while running
    std::map<std::string, int> readOnlyBefore;
    for (const ParameterRecord& r : Rows(kTable))
        if (r.attribute & kAttrReadOnly) readOnlyBefore[r.code] = SimRegister(*sim_, r.code);
    ASSERT_EQ(readOnlyBefore.size(), 18u);

    TransferRun run = Transfer(Settings(false));
    const std::vector<ParameterRecord> rows = Rows(kTable);
    EXPECT_EQ(run.entries.size(), rows.size() - readOnlyBefore.size());
    EXPECT_EQ(run.progress, Codes(run.entries));
    EXPECT_EQ(run.results.failed, 0u);
    EXPECT_TRUE(prompt_.messages().empty());
    EXPECT_TRUE(TransferSucceeded(run.entries, run.results));
    // Read back: every written value is in the converter.
    EXPECT_TRUE(run.results.verifyRan);
    EXPECT_TRUE(run.results.differences.empty());
    EXPECT_TRUE(run.results.unverified.empty());

    EXPECT_EQ(SimRegister(*sim_, "b0.20"), 4125);
    EXPECT_EQ(SimRegister(*sim_, "E2.12"), 0x8005);
    for (const ParameterRecord& r : rows) {
        if (r.attribute & kAttrReadOnly) {
            EXPECT_EQ(SimRegister(*sim_, r.code), readOnlyBefore[r.code]) << r.code;
        } else {
            Result<std::uint16_t> word =
                TextToRegister(r.code, r.coefficient, r.attribute, r.currentValue);
            ASSERT_TRUE(word.ok()) << r.code << ": " << word.error();
            EXPECT_EQ(SimRegister(*sim_, r.code), *word) << r.code;
        }
    }
}

// A value that cannot be sent is never written: empty (as a missing module value left it), no
// number, outside its limits (a limit naming a parameter is that parameter's value in the same
// table), or more than its register carries. They are listed together in the one report, with
// no message 23, and everything else is written.
TEST_F(TransferTest, ValuesThatCannotBeSentAreListedInTheReportAndNeverWritten) {
    struct Case {
        const char* code;
        const char* value;
        const char* reason;
    } cases[] = {
        {"b0.20", "", "the value is empty"},
        {"S2.01", "abc", "the value is no number"},
        {"b0.18", "-5", "below its minimum 0"},
        {"b0.05", "100.01", "above its maximum 100.00"},
        {"S0.01", "30.00", "above its maximum 25.00"},  // S0.03 holds 25.00
        {"S0.03", "25.00", "below its minimum 30.00"},  // and S0.01 30.00
        {"S0.05", "60.00", "above its maximum 50.00"},  // b1.05 holds 50.00
        {"b0.01", "3", "the value names no option: the parameter has 3"},
        {"b0.04", "1.7", "the value is not an option number from 0 to 255"},
        // Within 000..131, but no option of the list.
        {"E2.35", "099", "the value is not one of its options"},
    };
    std::map<std::string, int> before;
    for (const Case& c : cases) {
        SetCurrent(c.code, c.value);
        before[c.code] = SimRegister(*sim_, c.code);
    }
    SetCurrent("E1.16", "40.00");  // below b1.05: sent

    TransferRun run = Transfer(Settings(false));
    EXPECT_EQ(run.results.failed, 0u);
    EXPECT_TRUE(prompt_.messages().empty());
    EXPECT_EQ(SimRegister(*sim_, "E1.16"), 4000);
    std::size_t unsendable = 0;
    for (const TransferEntry& e : run.entries)
        unsendable += e.sendable() ? 0 : 1;
    EXPECT_EQ(unsendable, std::size(cases));
    const std::string report = TransferReport(Settings(false), run.entries, run.results);
    EXPECT_NE(report.find(Format("%zu values were not sent", std::size(cases))), std::string::npos)
        << report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SimRegister(*sim_, c.code), before[c.code]);
        EXPECT_NE(report.find(std::string(c.code) + " \"" + c.value + "\": " + c.reason),
                  std::string::npos)
            << report;
    }
    EXPECT_FALSE(TransferSucceeded(run.entries, run.results));
}

// A row whose code names no parameter has no register of its own: nothing is transferred.
TEST_F(TransferTest, ARowWithoutAParameterCodeIsRefusedBeforeAnyExchange) {
    std::string row = "b0.05";
    for (const char* code : {"X0.01", "b0.1", "B0.01"}) {
        SCOPED_TRACE(code);
        SetField(row, "Code", Cell::Text(code));
        row = code;
        for (bool upload : {true, false}) {
            Result<std::vector<TransferEntry>> list =
                BuildTransferList(*user_, *default_, Settings(upload));
            ASSERT_FALSE(list.ok());
            EXPECT_NE(list.error().find(std::string("\"") + code + "\""), std::string::npos)
                << list.error();
        }
    }
}

TEST_F(TransferTest, AGroupTransfersExactlyItsMembersInTableOrder) {
    ASSERT_TRUE(user_->AddLongColumn(kTable, "Fan").ok());
    for (const char* code : {"E2.12", "b0.05", "S0.01"})
        SetField(code, "Fan", Cell::Int(1));
    SetField("b0.06", "Fan", Cell::Int(0));
    SetField("b0.21", "Fan", Cell::Int(2));
    SpreadSimValues();
    const std::map<std::string, std::string> before = CurrentValues();

    TransferRun up = Transfer(Settings(true, "Fan"));
    EXPECT_EQ(up.progress, (std::vector<std::string>{"b0.05", "S0.01", "E2.12"}));
    std::map<std::string, std::string> after = CurrentValues();
    for (const ParameterRecord& r : Rows(kTable)) {
        if (r.code == "b0.05" || r.code == "S0.01" || r.code == "E2.12")
            EXPECT_EQ(r.currentValue, Spread(r)) << r.code;
        else
            EXPECT_EQ(r.currentValue, before.at(r.code)) << r.code;
    }

    // Back down after a change in the table: only the members are written.
    SetCurrent("b0.05", "2.50");
    SetCurrent("b0.06", "3.00");
    const int b006Before = SimRegister(*sim_, "b0.06");
    TransferRun down = Transfer(Settings(false, "Fan"));
    EXPECT_EQ(Codes(down.entries), (std::vector<std::string>{"b0.05", "S0.01", "E2.12"}));
    EXPECT_EQ(SimRegister(*sim_, "b0.05"), 250);
    EXPECT_EQ(SimRegister(*sim_, "b0.06"), b006Before);
    EXPECT_TRUE(prompt_.messages().empty());

    TransferSettings missing = Settings(true, "NoSuchGroup");
    EXPECT_FALSE(BuildTransferList(*user_, *default_, missing).ok());
}

// A converter that stops answering ends the run after three silent exchanges in a row with no
// box at all; what was read before is stored, every other row keeps its value.
TEST_F(TransferTest, AConverterThatFallsSilentEndsTheRunWithoutABoxPerParameter) {
    ResponseDelayMs = 5;
    SpreadSimValues();
    for (bool upload : {true, false}) {
        for (bool blocks : {true, false}) {
            SCOPED_TRACE(std::string(upload ? "upload" : "download") + (blocks ? " blocks" : ""));
            Control(*sim_, "silent on");
            const std::map<std::string, std::string> before = CurrentValues();
            TransferRun run = Transfer(Settings(upload, "", blocks));
            EXPECT_EQ(run.results.end, TransferEnd::ConverterLost);
            EXPECT_EQ(run.results.transferred(), 0u);
            EXPECT_EQ(run.results.failed, 0u);
            EXPECT_TRUE(prompt_.messages().empty());
            EXPECT_LE(run.progress.size(), blocks && upload ? 40u : 3u);
            EXPECT_EQ(CurrentValues(), before);
            const std::string report = TransferReport(Settings(upload), run.entries, run.results);
            EXPECT_NE(report.find("The converter stopped answering."), std::string::npos);
            EXPECT_NE(
                report.find(Format("0 of %zu parameters were transferred.", run.entries.size())),
                std::string::npos)
                << report;
            Control(*sim_, "silent off");
        }
    }
}

// The device carrying the line goes away in the middle of a run (the simulator ends, as an
// adapter pulled out or a device server gone): the run ends at once with one report that says
// so, with no box per parameter; an upload keeps what it read before. Plugged in again, the
// port connects as before.
TEST_F(TransferTest, APulledLineEndsTheRunAtOnceAndConnectsAgainAfterwards) {
    struct Case {
        bool tcp;
        bool upload;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.tcp ? "tcp " : "tty ") + (c.upload ? "upload" : "download"));
        std::vector<std::string> args = {"--baud", "38400", "--address", std::to_string(kAddress)};
        if (c.tcp) args.insert(args.end(), {"--tcp", "0"});
        sim_ = StartSim(args);
        ASSERT_TRUE(sim_);
        const std::string device = sim_->slavePath();
        MapPorts({{1, device}});
        ASSERT_TRUE(Connection(1, 38400).ok());
        ResponseDelayMs = 3000;  // waiting out a single answer would show
        SpreadSimValues();
        const std::map<std::string, std::string> before = CurrentValues();

        std::atomic<int> reported{0};
        TransferRun run;
        std::chrono::steady_clock::time_point ended;
        std::thread transfer([&] {
            run = Transfer(Settings(c.upload, "", false), &reported);
            ended = std::chrono::steady_clock::now();
        });
        while (reported < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim_->Stop();
        const auto pulled = std::chrono::steady_clock::now();
        transfer.join();
        EXPECT_LT(ended - pulled, std::chrono::seconds(1));

        EXPECT_EQ(run.results.end, TransferEnd::LineFailed);
        EXPECT_TRUE(prompt_.messages().empty()) << "a box per parameter";
        const std::string told =
            c.tcp ? "The device server of COM1 (" + device + ") closed the connection."
                  : "The serial adapter COM1 (" + device + ") was removed.";
        EXPECT_EQ(run.results.lineFailure, told);
        EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "") << "the report tells it";
        const std::string report = TransferReport(Settings(c.upload), run.entries, run.results);
        EXPECT_EQ(report.rfind(told + "\n", 0), 0u) << report;
        EXPECT_EQ(report.find(told, 1), std::string::npos) << "told twice: " << report;
        EXPECT_FALSE(SerialPort::IsOpen());
        EXPECT_EQ(PortOpen.load(), 0);
        EXPECT_FALSE(NetworkConnected.load());
        EXPECT_GT(run.results.transferred(), 0u);
        EXPECT_LT(run.results.transferred(), run.entries.size());
        if (c.upload) {
            const std::vector<ParameterRecord> rows = Rows(kTable);
            for (std::size_t i = 0; i < run.entries.size(); ++i) {
                const ParameterRecord& r = rows[run.entries[i].row];
                EXPECT_EQ(r.currentValue, run.results.done[i] ? Spread(r) : before.at(r.code))
                    << r.code;
            }
        } else {
            EXPECT_NE(report.find("mix of old and new"), std::string::npos) << report;
        }

        // Plugged in again: the same port number connects and is answered.
        sim_ = StartSim(args);
        ASSERT_TRUE(sim_);
        MapPorts({{1, sim_->slavePath()}});
        ASSERT_TRUE(Connection(1, 38400).ok());
        ResponseDelayMs = test::kAnswerWaitMs;
        EXPECT_TRUE(EchoTest(kAddress));
        EXPECT_EQ(SerialPort::LineFailureReason(), "");
    }
}

TEST(TransferReportText, CodesNotTransferredAreRangesWithinAGroup) {
    struct Case {
        std::vector<std::string> codes;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{"b1.08"}, "b1.08"},
        {{"S2.00", "S2.01", "S2.02", "S2.05", "S2.10", "S2.11"},
         "S2.00\u2013S2.02, S2.05, S2.10\u2013S2.11"},
        {{"S2.09", "S2.10", "S3.00", "S3.01"}, "S2.09\u2013S2.10, S3.00\u2013S3.01"},
        {{"S2.23", "S3.00"}, "S2.23, S3.00"},  // the next group is no continuation
        {{"E2.35", "X", "E2.36"}, "E2.35, X, E2.36"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeRangesText(c.codes), c.text) << c.text;
}

// A download cut short says plainly that the converter holds old and new values; an upload, or
// a download that wrote nothing, leaves nothing mixed.
TEST(TransferReportText, ADownloadCutShortLeavesAMixOfOldAndNewValues) {
    std::vector<TransferEntry> entries(4);
    const char* codes[] = {"S2.00", "S2.01", "S2.02", "S2.03"};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].code = codes[i];
    struct Case {
        bool upload;
        std::vector<bool> done;
        bool mixed;
    };
    const Case cases[] = {
        {false, {true, false, false, false}, true},
        {false, {false, false, false, false}, false},
        {true, {true, false, false, false}, false},
    };
    for (const Case& c : cases) {
        TransferSettings settings;
        settings.upload = c.upload;
        TransferResults results;
        results.done = c.done;
        results.end = TransferEnd::ConverterLost;
        const std::string report = TransferReport(settings, entries, results);
        EXPECT_EQ(report.find("mix of old and new values") != std::string::npos, c.mixed) << report;
        EXPECT_NE(report.find("Not transferred: S2.0"), std::string::npos) << report;
    }
}

TEST_F(TransferTest, CancelStopsTheRunAfterTheParameterInFlight) {
    // The download first: the upload changes the table.
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        SpreadSimValues();
        const std::map<std::string, std::string> before = CurrentValues();
        std::atomic<int> reported{0};
        std::atomic<bool> cancel{false};
        TransferRun run;
        std::thread transfer(
            [&] { run = Transfer(Settings(upload, "", false), &reported, &cancel); });
        while (reported < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel = true;
        transfer.join();
        EXPECT_EQ(run.results.end, TransferEnd::Cancelled);
        EXPECT_TRUE(prompt_.messages().empty());
        // The parameter in flight when Cancel came is finished, nothing after it is begun.
        EXPECT_GE(run.results.transferred(), 9u);
        EXPECT_LE(run.results.transferred(), run.progress.size());
        EXPECT_LE(run.progress.size(), 12u);
        EXPECT_FALSE(run.results.verifyRan);
        if (upload) {
            const std::vector<ParameterRecord> rows = Rows(kTable);
            for (std::size_t i = 0; i < run.entries.size(); ++i) {
                const ParameterRecord& r = rows[run.entries[i].row];
                EXPECT_EQ(r.currentValue, run.results.done[i] ? Spread(r) : before.at(r.code))
                    << r.code;
            }
        }
    }
}

// A poll that timed out just before an upload may still be answered while the upload's first
// read waits for its own answer: the status word must not be stored as that parameter's value.
TEST_F(TransferTest, AnAnswerToAnExchangeBeforeTheUploadIsNeverStored) {
    ASSERT_TRUE(user_->AddLongColumn(kTable, "First").ok());
    SetField("b0.00", "First", Cell::Int(1));
    SetField("b0.01", "First", Cell::Int(1));
    Control(*sim_, "set 0x5000 4242");
    Control(*sim_, "set b0.00 1");
    Control(*sim_, "fault late-ms 400");
    Control(*sim_, "fault late 1");
    ResponseDelayMs = 20;
    const ModbusRequest poll = ModbusRequest::Read(kAddress, kRegStatusWord, 1);
    ASSERT_FALSE(Exchange(poll).ok(poll));
    Control(*sim_, "fault late 0");
    // The first read is still waiting when the poll's answer comes.
    ResponseDelayMs = 2000;
    for (bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "block reads" : "single reads");
        const std::map<std::string, std::string> before = CurrentValues();
        TransferRun run = Transfer(Settings(true, "First", blocks));
        ASSERT_EQ(Codes(run.entries), (std::vector<std::string>{"b0.00", "b0.01"}));
        // Every row reported as read holds the converter's value, every other row its own.
        const std::vector<ParameterRecord> rows = Rows(kTable);
        for (std::size_t i = 0; i < run.entries.size(); ++i) {
            const ParameterRecord& r = rows[run.entries[i].row];
            EXPECT_NE(r.currentValue, RegisterToText(r.code, r.coefficient, r.attribute, 4242));
            EXPECT_EQ(r.currentValue, run.results.done[i] ? Expected(r) : before.at(r.code))
                << r.code;
        }
        // The next run starts after a poll that did not fail.
        Control(*sim_, "fault late 1");
        ResponseDelayMs = 20;
        ASSERT_FALSE(Exchange(poll).ok(poll));
        Control(*sim_, "fault late 0");
        ResponseDelayMs = 2000;
    }
}

// The read-back of a download that ends early (Cancel, or the converter falls silent) says why
// and how far it came, calls nothing a difference, and the run counts as interrupted.
TEST_F(TransferTest, AReadBackEndedEarlySaysWhyAndFindsNoDifference) {
    struct Case {
        const char* what;
        bool cancel;  // else the converter falls silent
        TransferEnd end;
        const char* says;
    } cases[] = {
        {"Cancel", true, TransferEnd::Cancelled, "The read-back was cancelled: "},
        {"silent", false, TransferEnd::ConverterLost,
         "The converter stopped answering during the read-back: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Control(*sim_, "silent off");
        const TransferSettings s = Settings(false, "", false);
        Result<std::vector<TransferEntry>> list = BuildTransferList(*user_, *default_, s);
        ASSERT_TRUE(list.ok()) << list.error();
        std::atomic<bool> cancel{false};
        TransferResults results;
        std::thread worker([&] {
            TransferControl control;
            control.cancel = &cancel;
            control.progress = [&](const TransferProgress& p) {
                if (!p.verifying || p.index != 20) return;
                if (c.cancel)
                    cancel = true;
                else
                    Control(*sim_, "silent on");
            };
            results = RunTransfer(*list, s, control);
        });
        worker.join();
        EXPECT_EQ(results.end, TransferEnd::Complete);
        ASSERT_TRUE(results.verifyRan);
        EXPECT_EQ(results.verifyEnd, c.end);
        EXPECT_TRUE(results.interrupted());
        EXPECT_TRUE(results.differences.empty());
        EXPECT_FALSE(TransferSucceeded(*list, results));
        const std::size_t written = results.transferred();
        const std::size_t readBack = written - results.unverified.size();
        EXPECT_GE(readBack, 20u);
        EXPECT_LT(readBack, written);
        const std::string report = TransferReport(s, *list, results);
        EXPECT_NE(report.find(c.says + Format("%zu of %zu values written were read back.", readBack,
                                              written)),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("verified"), std::string::npos) << report;
    }
    Control(*sim_, "silent off");
}

// BlockReads and VerifyDownloads are on unless they read as the number 0.
TEST(TransferOptions, SwitchesAreOnUnlessSetToZero) {
    test::ScratchDir dir("velmora-options");
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.dir() + "setting.ini";
    const struct {
        const char* value;  // nullptr: no such key
        bool on;
    } cases[] = {{nullptr, true}, {"", true},   {"abc", true}, {"1", true},
                 {"2", true},     {"0", false}, {" 0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "[Setting]\r\nLanguage=English\r\n";
        if (c.value) out << "BlockReads=" << c.value << "\r\nVerifyDownloads=" << c.value << "\r\n";
        out.close();
        const TransferOptions o = ReadTransferOptions(file);
        EXPECT_EQ(o.blockReads, c.on);
        EXPECT_EQ(o.verifyDownloads, c.on);
    }
}

TEST(TransferTexts, TitlesAndCompletionTexts) {
    struct Case {
        bool upload, group;
        const char* title;
        const char* done;
    } cases[] = {
        {true, false, "Upload", "Parameter file upload complete."},
        {false, false, "Download", "Parameter file download complete."},
        {true, true, "Upload customer parameter group",
         "Cunstomer parameter group upload complete."},
        {false, true, "Download customer parameter group",
         "Cunstomer parameter group download complete."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransferTitle(c.upload, c.group), c.title);
        EXPECT_EQ(TransferCompletionText(c.upload, c.group), c.done);
    }
}

TEST_F(TransferTest, SpoiltAnswersNeverStoreAWrongValue) {
    struct Fault {
        std::string name;
        int every;
        int waitMs;  // the answer wait while the fault is on
    } faults[] = {{"drop", 3, 50},
                  {"corrupt", 4, 50},
                  {"truncate", 5, 50},
                  {"wrong-address", 3, 50},
                  {"late", 10, test::kAnswerWaitMs}};
    // A late answer comes while the next read waits for its own: later than a whole wait, with
    // the suite's margin for a loaded machine, and well before the end of the next one. (A
    // converter that holds an answer for three waits in a row counts as lost.) For the other
    // faults an answer a loaded machine delays past the short wait is one more failed read.
    Control(*sim_, "fault late-ms " + std::to_string(test::kAnswerWaitMs + 200));
    SpreadSimValues();
    for (bool blocks : {false, true}) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.name + (blocks ? " with block reads" : ""));
            ASSERT_TRUE(user_->DropTable(kTable).ok());
            MakeStationTable(kTable, "01V03");
            const std::map<std::string, std::string> before = CurrentValues();
            Control(*sim_, "fault " + fault.name + " " + std::to_string(fault.every));
            ResponseDelayMs = fault.waitMs;
            const std::size_t messagesBefore = prompt_.messages().size();

            TransferRun run = Transfer(Settings(true, "", blocks));
            Control(*sim_, "fault " + fault.name + " 0");
            EXPECT_EQ(run.results.end, TransferEnd::Complete);
            // Isolated failures: message 23 for each parameter that was not read. A fault on
            // every n-th answer spoils about one read in n.
            if (!blocks) {
                EXPECT_GT(run.results.failed, run.entries.size() / (2 * fault.every));
            }
            EXPECT_EQ(prompt_.messages().size() - messagesBefore, run.results.failed);
            EXPECT_EQ(run.results.transferred(), run.entries.size() - run.results.failed);
            // Every row reported as read holds exactly the converter's value, every other row
            // its table value.
            const std::vector<ParameterRecord> rows = Rows(kTable);
            for (std::size_t i = 0; i < run.entries.size(); ++i) {
                const ParameterRecord& r = rows[run.entries[i].row];
                EXPECT_EQ(r.currentValue, run.results.done[i] ? Spread(r) : before.at(r.code))
                    << r.code;
            }
        }
    }
}

TEST_F(TransferTest, DisconnectionDuringAnUploadEndsItAndStoresOnlyWhatWasRead) {
    sim_.reset();
    SerialPort().Close();
    sim_ =
        StartSim({"--baud", "38400", "--address", std::to_string(kAddress), "--turnaround", "20"});
    ASSERT_TRUE(sim_);
    OpenLine(*sim_, 38400, 0);
    SpreadSimValues();
    const std::vector<ParameterRecord> rows = Rows(kTable);

    std::atomic<int> reported{0};
    std::atomic<bool> finished{false};
    TransferRun run;
    std::thread transfer([&] {
        run = Transfer(Settings(true, "", false), &reported);
        finished = true;
    });
    while (reported < 20 && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Disconnection();
    transfer.join();

    EXPECT_EQ(run.results.end, TransferEnd::LineClosed);
    EXPECT_EQ(run.results.failed, 0u);
    EXPECT_TRUE(prompt_.messages().empty()) << "a closed line is no transmission error";
    EXPECT_FALSE(SerialPort::IsOpen());
    ASSERT_EQ(run.entries.size(), rows.size());
    std::size_t done = 0;
    for (bool d : run.results.done)
        done += d ? 1 : 0;
    EXPECT_GE(done, 19u);
    EXPECT_LT(done, run.entries.size());
    const std::vector<ParameterRecord> after = Rows(kTable);
    ASSERT_EQ(after.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterRecord& r = rows[i];
        std::string expected = run.results.done[i] ? Spread(r) : r.currentValue;
        EXPECT_EQ(after[i].currentValue, expected) << r.code;
    }
}

TEST_F(TransferTest, ATableOfAnySizeIsListedWhole) {
    std::vector<ParameterRecord> rows = Rows(kTable);
    for (int copy = 0; copy < 4; ++copy)
        for (const ParameterRecord& r : rows)
            ASSERT_TRUE(InsertParameterRecord(*user_, kTable, r).ok());
    Result<std::vector<TransferEntry>> up = BuildTransferList(*user_, *default_, Settings(true));
    ASSERT_TRUE(up.ok()) << up.error();
    EXPECT_EQ(up->size(), rows.size() * 5);
    EXPECT_GT(up->size(), 1000u);
    EXPECT_EQ(up->back().row, rows.size() * 5 - 1);
}

// A station of the older version 01V03 on a converter of 01V05, with a row of a code that only
// the newer version has (as a mixed parameter file may bring).
class TransferGapTest : public TransferTest {
  protected:
    void SetUp() override {
        test::LineFixture::SetUp();
        if (HasFatalFailure()) return;
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(*default_, "01V03");
        ASSERT_TRUE(rows.ok());
        std::vector<ParameterRecord> records;
        for (const ParameterRecord& r : *rows) {
            records.push_back(r);
            if (r.code == "b0.21") {
                ParameterRecord gap = r;
                gap.code = "b0.22";
                gap.currentValue = "77";
                records.push_back(gap);
            }
        }
        test::FillStationTable(*user_, kTable, records);
        sim_ = StartSim(
            {"--baud", "38400", "--address", std::to_string(kAddress), "--version", "01V05"});
        ASSERT_TRUE(sim_);
        OpenLine(*sim_, 38400, 0);
        VersionsDiffer = true;
        StationVersionOlder = true;
    }

    TransferSettings GapSettings(bool upload) {
        TransferSettings s = Settings(upload);
        s.gapHandling = GapHandlingInForce();
        s.stationVersion = "01V03";
        s.converterVersion = "01V05";
        s.versions = versions_;
        return s;
    }
};

TEST_F(TransferGapTest, GapCodesAreNeitherReadNorWrittenAndNoValueMoves) {
    ASSERT_TRUE(GapSettings(true).gapHandling);
    Result<std::vector<TransferEntry>> plain = BuildTransferList(*user_, *default_, Settings(true));
    ASSERT_TRUE(plain.ok());
    std::vector<std::string> plainCodes = Codes(*plain);
    EXPECT_NE(std::find(plainCodes.begin(), plainCodes.end(), "b0.22"), plainCodes.end());

    Control(*sim_, "set b0.22 99");
    Control(*sim_, "set b0.30 5");
    Control(*sim_, "set b0.17 2");  // an option value the station's version lacks
    Control(*sim_, "set b0.21 1");
    TransferRun up = Transfer(GapSettings(true));
    std::vector<std::string> codes = Codes(up.entries);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "b0.22"), codes.end());
    EXPECT_EQ(codes.size(), plainCodes.size() - 1);
    std::map<std::string, std::string> values = CurrentValues();
    EXPECT_EQ(values["b0.22"], "77");
    EXPECT_EQ(values["b0.17"], "0");
    EXPECT_EQ(values["b0.21"], "1");
    EXPECT_EQ(values["b0.30"], "5");

    // Down again: b0.17 = 2 is not sent either, nor is the gap code.
    SetCurrent("b0.17", "2");
    Control(*sim_, "set b0.17 1");
    TransferRun down = Transfer(GapSettings(false));
    codes = Codes(down.entries);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "b0.22"), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "b0.17"), codes.end());
    EXPECT_EQ(SimRegister(*sim_, "b0.17"), 1);
    EXPECT_EQ(SimRegister(*sim_, "b0.22"), 99);
    EXPECT_EQ(SimRegister(*sim_, "b0.30"), 5);
    EXPECT_TRUE(prompt_.messages().empty());
}

}  // namespace
}  // namespace velmora
