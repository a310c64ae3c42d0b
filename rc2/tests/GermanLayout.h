// The small settings window in German, the translations long enough to need room, grown with
// operation 3: shared by the layout test and the test that shows it through GTK.
#pragma once

#include <map>
#include <memory>
#include <string>
#include "TestPlaces.h"

#include "Rc2/OvRc2Additions.h"
#include "Rc2/Rc2InterfaceClasses.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/window.h"

namespace rc2::test {

inline const std::map<std::string, std::string> kGerman = {
    {"STR_TITLE", "Verbindungseinstellungen"},
    {"STR_NAME", "Name des Verbindungsprofils"},
    {"STR_APPLY", "Übernehmen und fortfahren"},
    {"STR_GROUP", "Übertragungsgeschwindigkeit und Wiederholungen"},
    {"STR_SPEED", "Geschwindigkeit"},
    {"STR_FAST", "Schnell"},
    {"STR_SLOW", "Langsam, aber sicherer"},
    {"STR_REMEMBER", "Einstellungen für das nächste Mal merken"},
    {"STR_ON", "Eingeschaltet"},
    {"STR_OFF", "Ausgeschaltet"},
    {"STR_HELP", "Hilfe"},
};

// The loaded file; the caller localises it under a lookup that answers from kGerman.
inline orvel::ui::Interface LoadSettingsWindow() {
    Rc2RegisterInterfaceClasses();
    auto loaded = orvel::ui::loadInterfaceFile(
        std::filesystem::path(orvel::test::testSourceFolder()) / "data/Settings.interface", nullptr);
    if (!loaded) throw std::runtime_error(loaded.error);
    return std::move(*loaded.interface);
}

inline Rc2ScopedStringLookup GermanLookup() {
    return Rc2ScopedStringLookup([](const std::optional<std::string>& key, const char*,
                                    const orvel::Bundle*) -> std::optional<std::string> {
        if (!key) return std::nullopt;
        const auto found = kGerman.find(*key);
        return found == kGerman.end() ? *key : found->second;
    });
}

}  // namespace rc2::test
