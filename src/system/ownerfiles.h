#pragma once

// Files and folders that only their owner may read: everything the program keeps under its
// home folder and the registry folder (settings with protected values, logs, account folders).

#include <QFileDevice>
#include <QString>

namespace lumora::sys {

inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder and any missing parent, each created one owner-only, and makes the folder
// itself owner-only also when it existed. False when it does not exist afterwards.
bool ForceOwnerOnlyFolder(const QString& path);

// Makes the folder, every folder and every file below it owner-only (links are left alone).
void MakeTreeOwnerOnly(const QString& path);

}  // namespace lumora::sys
