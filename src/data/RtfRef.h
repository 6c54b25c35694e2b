// RtfRef.h: our own RTF reader and writer, for data files written as RTF (no rich-text control involved).

#pragma once

#include "settings/DatenC.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One RTF conversion: either an RTF document in and its plain text out, or
// lines in and an RTF document out. Created for one conversion and dropped
// right after it.
class TRtfRef {
public:
    // Reads an RTF document. Malformed input never fails: whatever text can
    // be recovered is kept. Never reads past the buffer.
    void LoadRtf(const QByteArray &document);

    // The document's characters, one line per paragraph, lines joined by
    // "\r\n" (no break after the last paragraph).
    QString Text() const { return FText; }

    // Writing side: the font for the whole document (optional), then the lines.
    void SetFont(const TDisplayFont &font);
    void SetLines(const QStringList &lines);
    QByteArray SaveRtf() const;

private:
    QString FText;
    QStringList FLines;
    TDisplayFont FFont;
    bool FHasFont = false;
};
