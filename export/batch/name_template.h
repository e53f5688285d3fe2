#pragma once

// The file names of the command line's pictures, from a template of fields
// (--name): {doc}, {groups} (joined by "_"), {path} (joined by "/"),
// {prefix} (the document, then "_" and each group), {index}, {name},
// {artboard} (the innermost artboard the picture lies in, or is; empty
// outside one), {comp} (the layer comp the document is shown in; empty
// outside one), {scale} (empty at scale 1, else "@2x", "@0.5x"). A "/" in
// the result makes folders below the output folder; empty segments are
// dropped.
//
//   NameTemplate t = NameTemplate::parse("{path}/{name}{scale}");  // UsageError-free
//   t.expand({.doc = "ui", .groups = {"Menu"}, .index = 2, .name = "Play", .scale = 2});
//   // "Menu/Play@2x"

#include <QString>
#include <QStringList>

#include <optional>

class NameTemplate {
public:
    // Today's names: DOCUMENT_GROUPS_INDEX_NAME.
    static constexpr const char* kDefault = "{prefix}_{index}_{name}{scale}";
    // A document's rendered picture.
    static constexpr const char* kComposite = "{doc}{scale}";
    // The same two for a document shown in a layer comp.
    static constexpr const char* kDefaultInComp = "{prefix}_{index}_{name}_{comp}{scale}";
    static constexpr const char* kCompositeInComp = "{doc}_{comp}{scale}";

    // The template, or why it cannot be one (an unknown field, a way out of
    // the output folder).
    static std::optional<NameTemplate> parse(const QString& text, QString* problem);

    bool uses(const QString& field) const { return text_.contains(field); }

    struct Fields {
        QString doc;
        QStringList groups;
        int index = 0;
        QString name;
        QString artboard;
        QString comp;
        double scale = 1;
    };
    // The path below the output folder, without extension; empty with
    // `problem` set when a name makes a segment "." or "..".
    QString expand(const Fields& fields, QString* problem) const;

private:
    explicit NameTemplate(QString text) : text_(std::move(text)) {}
    QString text_;
};

// "" at scale 1, else "@2x", "@0.5x", "@1.25x".
QString ScaleSuffix(double scale);
