// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-sim: a KVD7700 converter on a pseudo-terminal or a TCP port, for the demo, the
// end-to-end tests and the benchmarks.
#include <cstdio>
#include <string>

#include "options.h"
#include "program/build_info.h"
#include "program/startup.h"
#include "simulator.h"

int main(int argc, char** argv) {
    using namespace velmora::sim;
    // Alone, --version is the program's; with a value it names the simulated firmware.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("velmora-sim %s\n%s", velmora::ProgramVersion(), velmora::kLicenceNotice);
        return 0;
    }
    // --help anywhere wins before parsing, so a bad option elsewhere does not hide the help.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
    }
    velmora::Result<SimOptions> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "velmora-sim: %s\n%s", parsed.error().c_str(), UsageText().c_str());
        // Usage errors exit with 2; failures to open the database or the line, or to load a
        // version, exit with 1.
        return 2;
    }
    SimOptions options = *parsed;
    // Without --db, the database path is built from the executable's directory.
    if (options.db.empty())
        options.db = velmora::ShippedDataDirectory(velmora::ExecutableDirectory()) +
                     "config/Default Database.db";

    velmora::Result<Factory> factory = Factory::Open(options.db);
    if (!factory) {
        std::fprintf(stderr, "velmora-sim: %s\n", factory.error().c_str());
        return 1;
    }
    // Without --version, the first listed version is used; an empty list leaves none, and no
    // parameter table is loaded.
    if (options.version.empty() && !factory->versions().empty())
        options.version = factory->versions().front();
    if (!options.version.empty() && !factory->Has(options.version)) {
        std::fprintf(stderr, "velmora-sim: unknown version %s\n%s", options.version.c_str(),
                     UsageText().c_str());
        return 2;
    }

    LineFormat format{options.baud, options.format};
    velmora::Result<std::unique_ptr<Line>> line =
        options.tcpPort >= 0 ? OpenTcpLine(options.tcpPort) : OpenPtyLine(format, options.link);
    if (!line) {
        std::fprintf(stderr, "velmora-sim: %s\n", line.error().c_str());
        return 1;
    }

    Simulator sim(options, std::move(*line), std::move(*factory));
    if (!options.version.empty()) {
        // Every converter on the line loads the same version, one address selected at a time; the
        // first failure ends the program.
        for (int address : options.addresses) {
            sim.Select(address);
            velmora::Status s = sim.SelectVersion(options.version);
            if (!s) {
                std::fprintf(stderr, "velmora-sim: %s\n", s.error().c_str());
                return 1;
            }
        }
        // The first converter is left selected for control lines without '@ADDR'.
        sim.SelectFirst();
    }
    if (!options.quiet) {
        // Indexed by --format, which ParseOptions holds to 0..3.
        static const char* const kFormats[] = {"8N1", "8E1", "8O1", "8N2"};
        std::string addresses;
        for (int address : options.addresses)
            addresses += (addresses.empty() ? "" : ",") + std::to_string(address);
        std::fprintf(stderr, "velmora-sim: address %s, %d bit/s %s, model %d, version %s\n",
                     addresses.c_str(), options.baud, kFormats[options.format], options.model,
                     options.version.empty() ? "(none)" : options.version.c_str());
    }
    // The result of the simulator becomes the exit status.
    return sim.Run();
}
