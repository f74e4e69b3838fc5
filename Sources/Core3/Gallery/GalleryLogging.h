#pragma once

#include <QLoggingCategory>

// The design gallery's catalogue: sets, storage requests, signing, downloads.
// Never given a secret, a signature or a storage answer's body.
Q_DECLARE_LOGGING_CATEGORY(lcGallery)
