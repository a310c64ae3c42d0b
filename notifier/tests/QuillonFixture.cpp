/*
 * Gives each test a notifier application over a test bundle, a temporary defaults folder, a
 * settable clock and a captured log. Restart leaves application_ null, so a test calls
 * MakeApplication before using it, again after each Restart.
 */
#include "QuillonFixture.h"

#include <fstream>

#include "orvel/bundle.h"

namespace qn::test {

QuillonFixture::QuillonFixture() {
    // Installed before Restart so that lines logged while the bundle opens are captured too.
    previousSink_ = orvel::setLogSink([this](orvel::LogLevel, std::string_view text) {
        orvel::MutexLock lock(logMutex_);
        log_.emplace_back(text);
    });
    Restart();
}

std::vector<std::string> QuillonFixture::Log() const {
    orvel::MutexLock lock(logMutex_);
    return log_;
}

void QuillonFixture::ClearLog() {
    orvel::MutexLock lock(logMutex_);
    log_.clear();
}

QuillonFixture::~QuillonFixture() {
    // The application goes while the sink still stands, so lines logged during its teardown reach
    // log_.
    application_.reset();
    orvel::setLogSink(previousSink_);
}

QNSystemEnvironment QuillonFixture::Environment(std::string locale) {
    QNSystemEnvironment environment;
    environment.localeIdentifier = std::move(locale);
    environment.systemName = "Debian GNU/Linux";
    environment.systemVersion = "12";
    environment.machine = "x86_64";
    environment.cpuInfoFile = folder_.path() / "cpuinfo";
    // A cpuinfo the test wrote beforehand is kept.
    if (!std::filesystem::exists(environment.cpuInfoFile)) {
        std::ofstream(environment.cpuInfoFile) << "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n";
    }
    // Reads now_ at each call, so assigning now_ moves the clock of a running application.
    environment.now = [this] { return now_; };
    return environment;
}

QNApplication& QuillonFixture::MakeApplication(QNSystemEnvironment environment) {
    application_ = std::make_unique<QNApplication>(*resources_, *defaults_, std::move(environment));
    return *application_;
}

void QuillonFixture::Restart() {
    // Goes first, as it was built over the resources and defaults replaced below.
    application_.reset();
    resources_.reset();
    defaults_ = std::make_unique<orvel::UserDefaults>(folder_.path() / "defaults", "com.orvel.quillon2");
    auto bundle = orvel::Bundle::open(QUILLON_TEST_BUNDLE);
    if (!bundle) throw std::runtime_error("no test bundle at " QUILLON_TEST_BUNDLE);
    resources_ = std::make_unique<QNBundleResources>(std::move(*bundle));
}

}  // namespace qn::test
