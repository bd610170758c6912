// quelbor_render: renders the application's views offscreen to PNG files, by
// named scene group, right to left, and lists the layout faults of each
// picture (tests/support/layout_check.h).
//   quelbor_render [--out FOLDER] [--check] [group ...]
// Without a group every group is rendered, each into FOLDER/<group>
// (default screens). --check renders the dark palette only, settles for half
// as long and fails on any layout fault, QML warning or picture not written
// (the ctest render_layout).
// QUELBOR_RENDER_SCENE=name,name renders only the scenes of those names.
#include "tools/render/offscreen.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace quelbor;

namespace {

// The groups, in the order they are rendered. A new group is one line here
// and a function of its own in this folder.
const render::Group groups[] = {
    {"kit", "every kit and desktop kit component (kit_scenes/*.qml)", render::kit},
    {"screens", "the splash, the gate screens, the entry screens in their frame, the exit picker",
     render::screens},
    {"account", "the account's DNS screens with data from the development service", render::account},
    {"home", "the compact home in each look of the connection", render::home},
    {"shell", "the desktop frame signed out, on each branch, the settings and the palette", render::shell},
    {"pages", "the five desktop pages signed in, free and subscribed, at the default and smallest window",
     render::pages},
    {"billing", "every billing screen, sheet and dialog", render::billing},
    {"support", "the support pages, the referral page and the community cards", render::support},
    {"route", "the compact route screens and card, and the desktop route page", render::route},
};

int usage() {
    std::fprintf(stderr, "usage: quelbor_render [--out FOLDER] [--check] [group ...]\ngroups:\n");
    for (const auto& g : groups)
        std::fprintf(stderr, "  %-9s %s\n", g.name, g.about);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each picture's line as it is written
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // No application-wide direction: as in the application, the windows are
    // mirrored (kit::mirrorWindow), so a view that misses it shows here.
    render::Run& run = render::Run::current();
    QStringList args = app.arguments().mid(1);
    QString out = QStringLiteral("screens");
    QStringList wanted;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--check"))
            run.check = true;
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (args[i].startsWith(QLatin1Char('-')))
            return usage();
        else
            wanted << args[i];
    }
    for (const QString& w : wanted)
        if (std::none_of(std::begin(groups), std::end(groups),
                         [&](const render::Group& g) { return w == QLatin1String(g.name); })) {
            std::fprintf(stderr, "no group %s\n", qPrintable(w));
            return usage();
        }
    const QString only = qEnvironmentVariable("QUELBOR_RENDER_SCENE");
    if (!only.isEmpty())
        run.onlyScenes = only.split(QLatin1Char(','));
    render::countWarnings();
    for (const auto& g : groups) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(g.name)))
            continue;
        run.dir = out + QLatin1Char('/') + QLatin1String(g.name);
        QDir().mkpath(run.dir);
        std::printf("== %s\n", g.name);
        if (!g.render(run)) {
            std::printf("FAILED group %s\n", g.name);
            run.ok = false;
        }
    }
    std::printf("%d pictures, %d layout faults, %d QML warnings\n", run.pictures, run.faults,
                render::warnings());
    const bool clean = run.ok && (!run.check || (run.faults == 0 && render::warnings() == 0));
    return clean ? 0 : 1;
}
