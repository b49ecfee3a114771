// A Halvora instance whose editor is open with scripted file dialogs, its library in a fresh
// folder, and helpers to send preset actions and read back what the page was sent.
#pragma once

#include "core/files.h"
#include "core/version.h"
#include "editor/web-protocol.h"
#include "platform/file-dialogs-scripted.h"
#include "presets/factory-install.h"
#include "presets/patch-apply.h"
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hlv::test {

class PresetActionsFixture : public ::testing::Test {
protected:
    explicit PresetActionsFixture(PluginVariant variant = PluginVariant::kInstrument,
                                  kit::KitApi api = kit::KitApi::kApp)
        : f(variant, api), view(f.Host().OpenEditor({{}, &dialogs})) {
        MarkFactoryInstalled();
    }

    std::filesystem::path Root() const { return f.Dir() / "Documents" / "Halvora"; }

    // The library counts as holding this version's factory files, so a snapshot lists only
    // what a test writes; a test of the installer itself removes the mark (or forces a pass).
    void MarkFactoryInstalled() {
        const nlohmann::json manifest = {
            {"roots", {{PathToUtf8(std::filesystem::weakly_canonical(Root())), kVersion}}},
            {"schemaVersion", kFactoryManifestSchema}};
        std::error_code error;
        ASSERT_TRUE(WriteManifest(SettingsFolder() / kFactoryManifestName, manifest, error)) << error.message();
    }

    // Sends one preset action; returns what the page was sent meanwhile.
    std::vector<PageMessage> Act(const std::string& request) {
        view.ClearScripts();
        f.Tagged(kUiPresetAction, request);
        return PageMessages(view);
    }
    // The one tag-203 reply of a request (null when there is none, or more than one).
    nlohmann::json Reply(const std::string& request) {
        const auto replies = Only(Act(request), kUiPresetActionResult);
        return replies.size() == 1 ? replies[0].Json() : nlohmann::json();
    }
    static std::vector<PageMessage> Only(std::vector<PageMessage> messages, int tag) {
        std::erase_if(messages, [tag](const PageMessage& m) { return m.tag != tag; });
        return messages;
    }

    // Writes a patch document (the current sound with these values) below the root.
    std::filesystem::path WritePatch(const std::string& relPath, const std::vector<std::pair<int, double>>& values = {}) {
        std::vector<double> saved;
        for (const auto& [i, v] : values) {
            saved.push_back(f.Plugin().GetParam(i)->GetNormalized());
            f.Plugin().SetParamNormalized(i, v);
        }
        const auto doc = BuildPatchDocument(f.Plugin());
        for (std::size_t k = 0; k < values.size(); ++k) f.Plugin().SetParamNormalized(values[k].first, saved[k]);
        return WriteText(relPath, doc.dump(2) + "\n");
    }
    std::filesystem::path WriteText(const std::string& relPath, const std::string& text) {
        const auto file = Root() / relPath;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    std::vector<double> Normalized() {
        std::vector<double> out;
        for (int i = 0; i < kNumParams; ++i) out.push_back(f.Plugin().GetParam(i)->GetNormalized());
        return out;
    }

    platform::ScriptedFileDialogs dialogs;
    HalvoraFixture f;
    platform::RecordingWebView& view;
};

} // namespace hlv::test
