/*
 * Composes the application note for one pairing of device and trigger mode and returns it as the
 * bytes of a one-page PDF, written by hand without a PDF library. AppNote gathers the text as a
 * list of lines, sends the long sentences through Wrap and takes pin names and the group count
 * from the catalogue. TextPdf then escapes each line with PdfString and builds the objects and the
 * cross-reference table around the text.
 */
#include <cstdio>

#include "installation/generator/generators.h"

namespace qelo::installation {
namespace {

// Text inside a PDF string: parentheses and backslashes escaped, ASCII only.
std::string PdfString(const std::string& s) {
    // The enclosing parentheses are part of the result, so an operator can follow it directly: a(b
    // becomes (a\(b). Each byte outside 32 to 126 gives one question mark, so a two-byte UTF-8
    // character gives two.
    std::string out = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += (c >= 32 && c < 127) ? c : '?';
    }
    return out + ")";
}

// Splits a long sentence into lines that fit the page.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // The 1 is the blank that would join the word: at width 80 a line of 74 still takes a word
        // of 5, but not one of 6. A word longer than the width is not split and gets a line of its
        // own.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A one-page PDF of plain text lines.
std::vector<uint8_t> TextPdf(const std::string& title, const std::vector<std::string>& lines) {
    std::string content =
        "BT\n/F2 16 Tf\n56 780 Td\n" + PdfString(title) + " Tj\n/F1 11 Tf\n16 TL\n0 -12 Td\n";
    for (const std::string& l : lines) content += PdfString(l) + " '\n";
    content += "ET\n";

    // An entry's position gives its object number, counted from 1, while the references between
    // entries are written out. Moving or inserting one means renumbering these references and the
    // /Root in the trailer.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R "
        "/F2 5 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that it is the byte position where its "n 0 obj"
        // begins.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char entry[24];
        // A cross-reference entry must be exactly 20 bytes, because readers find entries by
        // multiplication; the blank before the newline is the twentieth byte and has to stay.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

}  // namespace

std::vector<uint8_t> AppNote(const Device& device, const TriggerMode& mode) {
    const char digit = device.digit();
    std::vector<std::string> lines = {
        "Application note " + device.section + "x" + mode.code + ": " + device.symbol + " in " +
            mode.text + " mode",
        "",
    };
    for (const std::string& l : Wrap(mode.wiring, 80)) lines.push_back(l);
    lines.push_back("");
    lines.push_back("Pin assignment:");
    std::array<std::string, 11> pins = PinsOf(digit, mode);
    // Column 0 holds the row headings, so the pins start at 1.
    for (int c = 1; c < 11; ++c) {
        // Only the outputs the device has: VOUT with PWM levels, COUT with the DAC.
        if ((c == 9 && device.vout == 0) || (c == 10 && !device.cout)) continue;
        lines.push_back("    " + PinTitles()[c] + "  -  " + pins[c]);
    }
    lines.push_back("");
    lines.push_back("Voice groups: " + std::to_string(MaxSecOf(digit, mode)) +
                    "; voice data from ROM address 0x" + mode.offset + ".");
    // The wiring asked for here is the one the workbench's volume warning asks for.
    const bool analogSupply = device.section == "Z6";
    const std::string capacitors =
        analogSupply ? "the two 0.1 uF power decoupling capacitors, between VDD and VSS and "
                       "between VDDA and VSSA, must be connected directly to the chip pins"
                     : "the 0.1 uF power decoupling capacitor must be connected directly to the "
                       "VDD and VSS pins";
    for (const std::string& l : Wrap("Power: VDD 2.4 V to 5.5 V; " + capacitors + ".", 80))
        lines.push_back(l);
    if (device.vout > 0) lines.push_back("PWM level 1 on VOUT drives an 8 ohm speaker directly.");
    if (device.vout > 1) {
        // The Z6 wording points back to the capacitors "above", so this paragraph has to follow
        // the power paragraph.
        const std::string levels = "PWM levels 2 to " + std::to_string(device.vout) +
                                   " mean a large speaker current; to avoid a system hang-up, " +
                                   (analogSupply ? "the two decoupling capacitors above must be "
                                                   "connected directly to the chip pins"
                                                 : "use a 16 ohm speaker, or add a 10 ohm "
                                                   "resistor in series to an 8 ohm speaker") +
                                   ".";
        for (const std::string& l : Wrap(levels, 80)) lines.push_back(l);
    }
    if (device.cout)
        lines.push_back("COUT is a current DAC: drive the speaker through an NPN transistor.");
    return TextPdf(device.symbol + " - " + mode.text, lines);
}

}  // namespace qelo::installation
