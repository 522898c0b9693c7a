/*
 * Converts between the record structs and nlohmann documents. Writing is one overload set, toJson,
 * chosen by the argument type; reading needs a separate name per type, since C++ cannot overload
 * on the result alone. Readers take a Path next to the value, which says where that value sits in
 * the whole document. Permissions, repository lists and addresses have a reader here but no toJson
 * of their own.
 */
#pragma once

// nlohmann-level conversions of the records, for code that already holds a
// parsed document (the REST client). Reads are strict and throw DecodingError.

#include "model/jsonread.h"
#include "model/records.h"

#include <nlohmann/json.hpp>

namespace talvora {

// ordered_json keeps members in insertion order, whereas plain json sorts them by key, so the
// order of insertion decides the order in the written text.
[[nodiscard]] nlohmann::ordered_json toJson(const AppSettings &settings);
[[nodiscard]] nlohmann::ordered_json toJson(const SecretItem &item);
[[nodiscard]] nlohmann::ordered_json toJson(const VariableItem &item);
[[nodiscard]] nlohmann::ordered_json toJson(const RepositorySettings &settings);
[[nodiscard]] nlohmann::ordered_json toJson(const PagesSettings &pages);
[[nodiscard]] nlohmann::ordered_json toJson(const OrganizationDestination &organization);
[[nodiscard]] nlohmann::ordered_json toJson(const EnvironmentsSettings &settings);
[[nodiscard]] nlohmann::ordered_json toJson(const SecuritySettings &security);
[[nodiscard]] nlohmann::ordered_json toJson(const SecretSet &preset);
[[nodiscard]] nlohmann::ordered_json toJson(const Repository &repository);

using jsonread::Path;

// The default path fits a value that is the whole document; for a nested value pass its own path,
// or an error would point at the root.
[[nodiscard]] AppSettings settingsFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] SecretItem secretItemFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] VariableItem variableItemFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] RepositorySettings repositorySettingsFromJson(const nlohmann::json &value,
                                                            const Path &path = jsonread::root);
[[nodiscard]] PagesSettings pagesSettingsFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] OrganizationDestination organizationFromJson(const nlohmann::json &value,
                                                           const Path &path = jsonread::root);
[[nodiscard]] EnvironmentsSettings environmentsSettingsFromJson(const nlohmann::json &value,
                                                                const Path &path = jsonread::root);
[[nodiscard]] SecuritySettings securitySettingsFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] SecretSet secretSetFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
// decodeRepositories applies these same rules through Qt's JSON reader, so a change to keys, types
// or error texts has to be made in both.
[[nodiscard]] Repository repositoryFromJson(const nlohmann::json &value, const Path &path = jsonread::root);
[[nodiscard]] Repository::Permissions permissionsFromJson(const nlohmann::json &value,
                                                          const Path &path = jsonread::root);
[[nodiscard]] QList<Repository> repositoriesFromJson(const nlohmann::json &value, const Path &path = jsonread::root);

// An absolute address (with a scheme), or DecodingError.
[[nodiscard]] QUrl urlFromJson(const nlohmann::json &value, const Path &path);

} // namespace talvora
