#pragma once
// The key of an encrypted RSD source, asked of the person when the key of
// the settings does not open it.

#include "stores/conversion_state.h"

#include <optional>

namespace pedimora {

class Interaction;
struct ConverterEntry;

// Made before a run whose source is an RSD database: when the source does
// not open with the settings (a wrong key, or none set), asks the person
// for a key (Interaction::askKey) until one opens it or none is given. The
// key that opens it goes into request.settings for this run only, and into
// the settings file when the person asked to remember it. Without one the
// run goes on with the settings, and fails as it would have. When the run
// is over, the destructor puts the settings' key back and blanks the one
// typed.
class RsdKeyForRun {
public:
    RsdKeyForRun(const ConverterEntry& entry, ConversionRequest& request, Interaction& ui);
    ~RsdKeyForRun();
    RsdKeyForRun(const RsdKeyForRun&) = delete;
    RsdKeyForRun& operator=(const RsdKeyForRun&) = delete;

private:
    ConversionRequest& request_;
    // The settings' key while the person's is in request_.settings.
    std::optional<QString> settingsKey_;
};

// Overwrites a secret's characters before letting it go, where this copy is
// the only one holding them.
void blankSecret(QString& secret);

}  // namespace pedimora
