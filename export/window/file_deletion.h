#pragma once

#include <QString>

#include <functional>

// Deletes exactly the named file: no wildcard in the path is ever expanded,
// and a folder of that name is left alone. Runs `yield` first; when the plain
// deletion fails, tries once more with force (read-only files too). Never
// raises: a file that cannot be deleted stays.
void KillFile(const QString& path, const std::function<void()>& yield = {});

// The forced deletion: also removes a file its owner may not write. Returns
// whether the file is gone.
bool FsoDeleteFile(const QString& path);
