#include "app/InformationOptions.h"
#include "app/PlatformFailure.h"
#include "app/WorkingDirectory.h"
#include "app/Zemlo.h"
#include "res/VersionInfo.h"

#include <QApplication>

#include <cstdio>

CZemloApp theApp;

int main(int argc, char** argv) {
    // Answered before QApplication, which would need a display.
    if (const auto text =
            app::InformationRequested(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    // Nothing is logged; but a window system that cannot be reached is said in one line.
    app::InstallPlatformFailureHandler();
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(version::FileVersion[0])
                                                .arg(version::FileVersion[1])
                                                .arg(version::FileVersion[2])
                                                .arg(version::FileVersion[3]));
    // Only once a window can open: a start that fails for want of a display leaves no folder
    // behind.
    app::EnterWorkingDirectory();
    theApp.InitInstance();
    return 0;
}
