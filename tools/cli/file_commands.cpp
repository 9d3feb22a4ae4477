// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file tools: station export, import and compare, and the stored parameter files.
#include <cstdio>
#include <optional>
#include <string>

#include "base/text.h"
#include "commands.h"
#include "filetools/file_compare.h"
#include "filetools/file_export.h"
#include "filetools/file_import.h"
#include "filetools/file_manage.h"
#include "program/databases.h"
#include "stations/station_registry.h"

namespace velmora::cli {

namespace {

// Arguments arrive with "export" still at index 0, so NAME and PATH are args[1] and args[2]. The
// format comes from PATH's ending before any database is opened, so a wrong PATH is a usage error
// (exit 2) without touching the program directory.
int Export(const Args& args) {
    if (args.size() != 3) return UsageError("station export wants NAME PATH");
    const std::string name(args[1]), path(args[2]);
    std::optional<ExportFormat> format = ExportFormatOf(path);
    if (!format) return UsageError("station export writes a PATH ending in .kvp or .xlsx");
    // The databases stay open until the function returns; UserDb() and DefaultDb() below are used
    // only while this object lives.
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    StationRegistry registry(UserDb(), DefaultDb());
    Checked<StationRow> station = FindStation(registry, name);
    if (!station) return Failure("station export: " + station.error());
    if (Checked<Done> s = ExportStation(UserDb(), *station, path, *format); !s)
        return Failure(s.error());
    return kExitOk;
}

// The parsed import arguments. Name, address and comment stay empty unless given, so that Import
// can fill them with the file's own values.
struct ImportArgs {
    std::string path;
    std::optional<std::string> name, address, comment;
    bool useDefaults = false;
};

// The reason of a usage error, empty when the arguments are fine.
std::string ParseImport(const Args& args, ImportArgs& out) {
    // Starts at 1 to skip "import". Options and PATH may come in any order: "import a.kvp --name
    // Pump" and "import --name Pump a.kvp" both give path a.kvp and name Pump.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--use-defaults") {
            out.useDefaults = true;
            continue;
        }
        if (a == "--name" || a == "--address" || a == "--comment") {
            // A value option at the end of the arguments is refused. Otherwise the next argument
            // is taken as its value whatever it looks like, and ++i below skips it; a repeated
            // option keeps the later value.
            if (i + 1 >= args.size()) return "missing value after " + std::string(a);
            std::optional<std::string>& field = a == "--name"      ? out.name
                                                : a == "--address" ? out.address
                                                                   : out.comment;
            field = std::string(args[++i]);
            continue;
        }
        // Checked after the known options, so any other argument starting with "--" is an error
        // rather than a path.
        if (a.substr(0, 2) == "--") return "unknown option " + std::string(a);
        if (!out.path.empty()) return "station import takes one PATH";
        out.path = a;
    }
    if (out.path.empty()) return "station import wants PATH";
    return {};
}

// The checks and texts of the import dialog; the name, the address and the comment of the file
// unless given. The created station's name goes to standard output, what the operator would be
// told afterwards to standard error.
int Import(const Args& args) {
    ImportArgs a;
    if (std::string problem = ParseImport(args, a); !problem.empty()) return UsageError(problem);
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    StationRegistry registry(UserDb(), DefaultDb());
    // As station add: beyond the limit, message 39 before anything else.
    if (!registry.CheckStationLimit()) return kExitFailed;  // the message has been shown
    Checked<ImportPlan> plan = PrepareImport(DefaultDb(), a.path);
    if (!plan) return Failure(plan.error());
    // Each value given on the command line replaces the file's; useDefaults only chooses how
    // values the parameter rules refuse are handled.
    const ImportChoices choices{
        a.name.value_or(plan->name), a.address.value_or(plan->address),
        a.comment.value_or(plan->comment),
        a.useDefaults ? InvalidValues::UseFactoryDefaults : InvalidValues::Refuse};
    Checked<ImportReport> report = ImportStation(registry, *plan, choices);
    if (!report) return Failure(report.error());
    for (const KeyedText& note : ImportNotes(*report))
        std::fprintf(stderr, "%s\n", InEnglish({note}).c_str());
    std::printf("%s\n", Visible(report->name).c_str());
    return kExitOk;
}

// A side of a comparison: "defaults", a station's name, or a parameter file NAME_VERSION.
Result<CompareSide> SideNamed(StationRegistry& registry, const std::string& name) {
    // The order of the checks settles clashes: "defaults" always means the factory defaults, a
    // station name wins over a parameter file of the same text, and a file's table name is tried
    // last.
    if (name == "defaults") return CompareSide{};
    Result<std::vector<StationRow>> stations = registry.Stations();
    if (!stations) return Error{stations.error()};
    for (const StationRow& s : *stations)
        if (s.node == name) return CompareSide{s.nodeName};
    Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(UserDb());
    if (!files) return Error{files.error()};
    for (const ParameterFileEntry& f : *files)
        if (f.table == name) return CompareSide{f.table};
    return Error{"\"" + Visible(name) +
                 "\" is neither a station nor a parameter file (NAME_VERSION)."};
}

int Compare(const Args& args) {
    // args[0] is "compare", so A and B are args[1] and args[2]. Both sides are resolved before
    // anything is compared, and the first side that fails stops the command with exit 1.
    if (args.size() != 3) return UsageError("station compare wants A B");
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    StationRegistry registry(UserDb(), DefaultDb());
    Result<CompareSide> first = SideNamed(registry, std::string(args[1]));
    if (!first) return Failure("station compare: " + first.error());
    Result<CompareSide> second = SideNamed(registry, std::string(args[2]));
    if (!second) return Failure("station compare: " + second.error());
    // English names and options, whatever the language of the window program.
    Result<std::vector<Difference>> rows =
        CompareParameterFiles(UserDb(), *first, *second, CompareColumns{});
    if (!rows) return Failure(rows.error());
    // One tab-separated line per difference (code, name, value A, value B), then the count, which
    // reads "0 different parameters" when the sides agree.
    for (const Difference& d : *rows)
        std::printf("%s\t%s\t%s\t%s\n", Visible(d.code).c_str(), Visible(d.name).c_str(),
                    Visible(d.first).c_str(), Visible(d.second).c_str());
    std::printf("%zu different parameters\n", rows->size());
    return kExitOk;
}

}  // namespace

bool IsStationFileCommand(std::string_view op) {
    return op == "export" || op == "import" || op == "compare";
}

// Any op other than export or import goes to Compare, which checks only the argument count. Each
// handler gets args with the op still at index 0.
int RunStationFile(const Args& args) {
    if (args.empty()) return UsageError("a station command is required");
    if (args[0] == "export") return Export(args);
    if (args[0] == "import") return Import(args);
    return Compare(args);
}

// Only two forms are accepted: no arguments (list) or exactly "delete NAME_VERSION". "files
// delete" alone gets the NAME_VERSION message and "files show" the unknown-command one, both
// before the databases are opened.
int RunFiles(const Args& args) {
    if (!args.empty() && (args[0] != "delete" || args.size() != 2))
        return UsageError(args[0] == "delete"
                              ? "files delete wants NAME_VERSION"
                              : "unknown files command '" + std::string(args[0]) + "'");
    ProgramDatabases databases;
    if (!databases.ok()) return kExitFailed;
    if (!args.empty()) {
        if (Status s = DeleteParameterFile(UserDb(), std::string(args[1])); !s)
            return Failure("files delete: " + s.error());
        return kExitOk;
    }
    Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(UserDb());
    if (!files) return Failure(files.error());
    // One line per stored file: name, version and the station using it, separated by tabs.
    for (const ParameterFileEntry& f : *files)
        std::printf("%s\t%s\t%s\n", Visible(f.name).c_str(), Visible(f.version).c_str(),
                    Visible(f.station).c_str());
    return kExitOk;
}

}  // namespace velmora::cli
