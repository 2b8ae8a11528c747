// The window program as a user meets it, driven from inside: the real application object with
// the real dialog services, in the current directory (a ready working directory). A timer
// plays the user: Browse, the benchmark's name typed into the real file dialog, an instruction
// limit typed into its field, a value-prediction run, then a value-locality run on
// instructions, each started with the Start button and watched until the window is idle again.
// After each run it keeps the result fields and a copy of "simout.res"; at the end it writes
// the fields to "driver-results.txt" and leaves by Window > Exit, which ends the process with
// status 0. Any message box is written to that file and ends the drive.
//
//   workdir-run-driver BENCHMARK LIMIT
#include "app/Zemlo.h"
#include "dialog/ZemloDlg.h"
#include "res/ControlIds.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

CZemloApp theApp;

const int kResultFields[] = {ids::IDC_RESULT_INSTRUCTIONS,     ids::IDC_RESULT_ALUS,
                             ids::IDC_RESULT_LOADS,            ids::IDC_RESULT_LOAD_LOCALITY,
                             ids::IDC_RESULT_ALU_LOCALITY,     ids::IDC_RESULT_PREDICTED,
                             ids::IDC_RESULT_CLASSIFIED_PRED,  ids::IDC_RESULT_CLASSIFIED_UNPRED,
                             ids::IDC_RESULT_CORRECT_UNPRED};

CZemloDlg* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<CZemloDlg*>(w); dlg && dlg->isVisible())
            return dlg;
    return nullptr;
}

void Click(CZemloDlg& dlg, int id) {
    QTest::mouseClick(dlg.control(id), Qt::LeftButton);
}

bool Idle(CZemloDlg& dlg) {
    return dlg.IsControlEnabled(ids::IDOK) && !dlg.IsControlEnabled(ids::IDCANCEL);
}

// The user's steps, each a condition to wait for and then an action.
struct Step {
    std::function<bool(CZemloDlg&)> ready;
    std::function<void(CZemloDlg&)> act;
};

class Drive {
public:
    Drive(std::string benchmark, std::string limit)
        : benchmark_(std::move(benchmark)), limit_(std::move(limit)) {}

    std::vector<Step> Steps() {
        std::vector<Step> steps = {
            {[](CZemloDlg&) { return true; }, [](CZemloDlg& d) { Click(d, ids::IDC_BROWSE); }},
            {[](CZemloDlg&) { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
             [this](CZemloDlg&) { TypeFileName(); }},
            // The main window is itself modal: the dialog has gone when it is the active one.
            {[](CZemloDlg& d) { return QApplication::activeModalWidget() == &d; },
             [this](CZemloDlg& d) {
                 QLineEdit* limit = qobject_cast<QLineEdit*>(d.control(ids::IDC_MAX_INSTRUCTIONS));
                 limit->setFocus();
                 limit->selectAll();
                 QTest::keyClicks(limit, QString::fromStdString(limit_));
             }}};
        AddRun(steps, "prediction", [](CZemloDlg&) {}); // the window opens in prediction
        AddRun(steps, "locality", [](CZemloDlg& d) {
            Click(d, ids::IDC_LOCALITY_RADIO);
            Click(d, ids::IDC_LOCALITY_ON_INSTRUCTIONS);
        });
        return steps;
    }

    void Report(const std::string& line) { report_ << line << "\n"; }
    void Finish() {
        std::ofstream("driver-results.txt") << report_.str();
    }

private:
    void TypeFileName() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(benchmark_));
        QTest::keyClick(name, Qt::Key_Return);
    }

    void AddRun(std::vector<Step>& steps, const std::string& job,
                std::function<void(CZemloDlg&)> choose) {
        steps.push_back({[](CZemloDlg& d) { return Idle(d); },
                         [choose](CZemloDlg& d) {
                             choose(d);
                             Click(d, ids::IDOK);
                         }});
        steps.push_back({[](CZemloDlg& d) { return Idle(d); },
                         [this, job](CZemloDlg& d) {
                             for (int id : kResultFields)
                                 Report(job + " " + std::to_string(id) + " " + d.ControlText(id));
                             std::filesystem::copy_file(
                                 "simout.res", "simout-" + job + ".res",
                                 std::filesystem::copy_options::overwrite_existing);
                         }});
    }

    std::string benchmark_, limit_;
    std::ostringstream report_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    QApplication application(argc, argv);
    Drive drive(argv[1], argv[2]);
    std::vector<Step> steps = drive.Steps();
    steps.push_back({[](CZemloDlg&) { return true; },
                     [&drive](CZemloDlg& d) {
                         drive.Finish();
                         d.menuItem(1, 0)->trigger(); // Window > Exit
                     }});
    size_t next = 0, begun = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            drive.Report("message " + box->text().toStdString());
            drive.Finish();
            std::_Exit(3);
        }
        CZemloDlg* dlg = MainWindow();
        // The next step waits until the last one has begun, and until it is ready.
        if (!dlg || begun < next || next == steps.size() || !steps[next].ready(*dlg))
            return;
        // Acted on from a call of its own: an action that opens a modal dialog runs that
        // dialog's loop inside it, and Qt fires no timer again while its handler is running.
        QTimer::singleShot(0, dlg, [act = steps[next].act, dlg, &begun] {
            ++begun;
            act(*dlg);
        });
        ++next;
    });
    timer.start(20);
    theApp.InitInstance();
    return 4; // the window's modal run returned, which no exit path does
}
