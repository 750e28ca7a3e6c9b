#pragma once
// Protection of the device passwords stored in DevInfo.xml. In memory a
// password is plain text (the device protocols need it); in the file it is
// "ENC1:" + Base64(nonce 12 | AES-256-GCM ciphertext | tag 16), under a
// random 32-byte key kept in Config/.devkey (mode 0600), created at the
// first save. This protects a copied DevInfo.xml, not the folder as a whole.
//
// The nonce is derived from the key, the device id and the password, so an
// unchanged password is stored with the same bytes at every save (the file
// does not change when nothing changed), while different passwords never
// share a nonce.
//
// The key and every decrypted password are held in secret memory
// (core/SecretMemory.h), so a core dump holds neither.
#include <string>
#include <string_view>

#include "core/SecretMemory.h"

// Path of the key file.
std::string DevPasswordKeyPath();

// Protects plain for the device `context`; creates the key on first use.
// "" stays "". False when no key can be had.
bool ProtectDevPassword(std::string_view plain, const std::string& context, std::string& stored);

// The plain password of a stored value: a protected value is decrypted, any
// other value is taken as a plain password from an older file. False (and
// plain emptied) when a protected value cannot be decrypted.
bool UnprotectDevPassword(const std::string& stored, kavo::SecretString& plain);

bool IsProtectedDevPassword(const std::string& stored);
