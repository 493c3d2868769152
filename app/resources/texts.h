// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the program, in one place and under its resource name: the German ones, and
// the English error messages. The window-free core returns codes; core_text.h words them
// with these.
#pragma once

namespace texts {

// Window and readouts
inline constexpr char captitle[] = "Owon HDS242";
inline constexpr char hntchannel[] =
    "Öffne Datei vom HDS242 oder schiebe sie per Drag&Drop auf das Programmfenster.";
inline constexpr char rschart[] = "Waveform-Diagramm";
inline constexpr char rschartfile[] = "Waveform aus der Datei %1";
// The channel readout: none yet, a channel (its number follows), or no data in the file.
inline constexpr char capnochannel[] = "<---";
inline constexpr char capchannel[] = "Kanal ";
inline constexpr char errnodata[] = "Keine g\u00fcltigen Daten";
// The cursor captions and axis titles; a unit follows in brackets once a file names one.
inline constexpr char rstime[] = "Zeit";
inline constexpr char rsvolt[] = "Spannung";
inline constexpr char rsdelta[] = "X-Delta";
inline constexpr char capkursor[] = "Kursor (+ Shift)";
inline constexpr char hntkursor[] = "Kursor mit Shift + linker Maustaste anzeigen.\r\n"
                                    "Bewege den 2. Kursor mit Shift + Kursortasten zur Messung "
                                    "von Zeiten.";

// Menus and actions
inline constexpr char capfile[] = "&Datei";
inline constexpr char capinfo[] = "&Info";
inline constexpr char capview[] = "&Ansicht";
inline constexpr char capcsvfile[] = "&CSV-Datei";
inline constexpr char hntcsvfile[] = "Vom HDS242 als CSV-Datei gespeicherte Waveform anzeigen.";
inline constexpr char capimage[] = "&Screenshot";
inline constexpr char hntimage[] = "Vom HDS242 aufgenommene Screenshot anzeigen.";
inline constexpr char capclose[] = "&Beenden";
inline constexpr char hntclose[] = "Programm beenden.";
inline constexpr char capabout[] = "&Über...";
inline constexpr char capmanual[] = "&HDS242 Handbuch";
inline constexpr char capsavescreen[] = "&Anzeige speichern...";
inline constexpr char hntsavescreen[] = "Anzeige als Bild in PNG-Datei speichern.";
inline constexpr char capdownload[] = "Download Update";
inline constexpr char caphomepage[] = "Homepage";

// Spectrum
inline constexpr char capspectrum[] = "&Spektrum";
inline constexpr char hntspectrum[] = "Spektrum des sichtbaren Bereichs unter der Kurve anzeigen.";
inline constexpr char capwindow[] = "Fenster:";
inline constexpr char capwindowhann[] = "Hann";
inline constexpr char capwindowflattop[] = "Flat-Top";
inline constexpr char capwindowrect[] = "Rechteck";
inline constexpr char hntwindow[] =
    "Fensterfunktion: Hann trennt nahe Frequenzen, Flat-Top misst Pegel genau.";
inline constexpr char caplogfrequency[] = "Log. Frequenzachse";
inline constexpr char hntlogfrequency[] =
    "Frequenzachse logarithmisch teilen, damit tiefe Frequenzen neben hohen lesbar sind.";
inline constexpr char rsfrequency[] = "Frequenz";
inline constexpr char rslevel[] = "Pegel";
inline constexpr char rspeak[] = "Maximum";
inline constexpr char rspersample[] = "1/Sample";
// A spectrum averaged over segments (Welch); %1 segments of %2 points each.
inline constexpr char rsaveraged[] = "gemittelt über %1 Abschnitte zu %2 Punkten";
// The readout of a spectrum that memory did not suffice for.
inline constexpr char rsspectrumnomemory[] =
    "Kein Spektrum: Der Arbeitsspeicher reicht für diesen Bereich nicht aus.";

// The second trace on the same time axis
inline constexpr char capsecondtrace[] = "&Zweite Kurve...";
inline constexpr char hntsecondtrace[] =
    "Eine weitere CSV-Datei (z. B. den anderen Kanal) als zweite Kurve auf derselben Zeitachse "
    "zeigen.";
inline constexpr char capclosesecond[] = "Zweite Kurve sch&ließen";
inline constexpr char hntclosesecond[] = "Die zweite Kurve aus dem Diagramm entfernen.";
inline constexpr char opensecondfile[] = "Zweite Kurve öffnen...";
// The strip above the chart: the second file's name (%1), then its attenuation selector.
inline constexpr char capsecondname[] = "Zweite Kurve: %1";
inline constexpr char errsecondempty[] =
    "Keine Samples in %1: Die zweite Kurve bleibt, wie sie war.";
inline constexpr char capsecondteiler[] = "Teilerkorrektur:";
inline constexpr char hntsecondteiler[] =
    "Korrektur des Teilerfaktors der zweiten Kurve; liest nur deren Datei neu.";

// The live view from the instrument
inline constexpr char capdevice[] = "Vom &Gerät...";
inline constexpr char hntdevice[] =
    "Das Bild des über USB angeschlossenen Oszilloskops laufend anzeigen: Kanal 1 als erste, "
    "Kanal 2 als zweite Kurve.";
inline constexpr char caplivefreeze[] = "Aufnehmen";
inline constexpr char hntlivefreeze[] =
    "Das aktuelle Bild festhalten (Leertaste); noch einmal: weiterlaufen lassen.";
inline constexpr char caplivesave[] = "Speichern";
inline constexpr char hntlivesave[] =
    "Das festgehaltene oder aktuelle Bild je Kanal als CSV-Datei speichern, wie das Gerät sie "
    "schreibt.";
inline constexpr char caplivesavedlg[] = "Ordner für die Bilder vom Gerät";
inline constexpr char capliveend[] = "Beenden";
inline constexpr char hntliveend[] = "Die Anzeige vom Gerät beenden und die Verbindung schließen.";
inline constexpr char rsliveconnecting[] = "Verbinde mit dem Oszilloskop …";
// A channel of the live view, as the caption and the legend name it; %1 is its number.
inline constexpr char rslivetrace[] = "CH%1 live";
inline constexpr char rsliverate[] = "%1 Bilder/s";
inline constexpr char rslivefrozen[] = "festgehalten";
// The files one "Speichern" wrote; %1 are their names.
inline constexpr char rslivesaved[] = "Gespeichert: %1";
// What the measurements and the spectrum of a live frame are made of.
inline constexpr char rsliveresolution[] = "Bildschirmauflösung";
inline constexpr char hntliveresolution[] =
    "Werte eines Bildes vom Gerät: 300 Spalten je Kanal, Maximum und Minimum jeder Spalte, "
    "nicht die volle Aufzeichnung einer gespeicherten Datei.";
// Why the live view could not start or went on without the instrument.
inline constexpr char errlivenotfound[] =
    "Kein Oszilloskop der HDS200-Reihe gefunden. Ist es über USB angeschlossen und "
    "eingeschaltet, und steht USB in seinem Systemmenü auf „HID“ (nicht „MSC“)?";
inline constexpr char errlivepermission[] =
    "Das Oszilloskop ist angeschlossen, darf aber nicht geöffnet werden. Die udev-Regel "
    "60-wavilo-hds200.rules einrichten oder den Benutzer in die Gruppe dialout aufnehmen, sich "
    "neu anmelden und das Gerät neu einstecken.";
inline constexpr char errlivebusy[] =
    "Das Oszilloskop wird von einem anderen Programm benutzt. Dieses beenden und es noch "
    "einmal versuchen.";
inline constexpr char errlivenoanswer[] =
    "Das Oszilloskop antwortet nicht. Es aus- und wieder einschalten oder neu einstecken und es "
    "noch einmal versuchen.";
// %1: the model the device named itself, in brackets, or nothing.
inline constexpr char errlivenotours[] =
    "Das Gerät am USB-Anschluss ist kein Oszilloskop der HDS200-Reihe%1.";
// %1: the number of the system's or the USB library's error.
inline constexpr char errliveother[] = "Das Oszilloskop lässt sich nicht öffnen (Fehler %1).";
inline constexpr char errlivelost[] =
    "Die Verbindung zum Oszilloskop ist abgerissen. Bitte das USB-Kabel abziehen und wieder "
    "einstecken; die Anzeige läuft dann von selbst weiter.";
// The same for a capture on the command line, which does not go on by itself.
inline constexpr char errlivelostcapture[] =
    "Die Verbindung zum Oszilloskop ist abgerissen. Bitte das USB-Kabel abziehen, wieder "
    "einstecken und es noch einmal versuchen.";
inline constexpr char errliveunreadable[] =
    "Das Oszilloskop hat ein Bild gesendet, das sich nicht lesen lässt.";

// Data export
inline constexpr char capexportdata[] = "&Daten exportieren...";
inline constexpr char hntexportdata[] =
    "Abtastwerte als CSV-Datei (Zeit in s, Spannung in V) für andere Programme speichern.";
inline constexpr char capexportdlg[] = "Daten in CSV-Datei exportieren...";
inline constexpr char exportfilter[] = "CSV file (*.csv)";
inline constexpr char capexportrange[] = "Daten exportieren";
inline constexpr char rsexportrange[] = "Welche Messwerte sollen exportiert werden?";
inline constexpr char capexportall[] = "&Alle Messwerte";
inline constexpr char capexportvisible[] = "&Sichtbarer Bereich";

// Dialogs
inline constexpr char opencsvfile[] = "CSV-Datei öffnen...";
inline constexpr char openbmpfile[] = "Screenshot öffnen...";
// The progress of a long load; %1 is the file's name.
inline constexpr char caploading[] = "Lade %1 …";
inline constexpr char capcancel[] = "Abbrechen";
inline constexpr char capsavedlg[] = "Anzeige in PNG-Datei speichern...";
inline constexpr char openfilter[] = "Waveform (*.CSV);;Screenshot (*.BMP);;All files (*.*)";
inline constexpr char savefilter[] = "PNG file (*.png);;SVG file (*.svg);;PDF file (*.pdf)";

// Probe attenuation
inline constexpr char capteiler[] = "Teilerkorrektur";
inline constexpr char hntteiler[] = "Korrektur des Teilerfaktors, wenn die Einstellung auf 1:1 "
                                    "gelassen aber ein anderer Tastkopfes benutzt wurde.";
inline constexpr char capteilernone[] = "none";
inline constexpr char capteiler10[] = "1:10";
inline constexpr char capteiler100[] = "1:100";

// Copy panel
inline constexpr char capcopy[] = "Kopie speichern";
inline constexpr char hntcopy[] =
    "Immer eine Kopie der Waveform in dem ausgewählten Verzeichnis speichern.";
inline constexpr char hntcopydir[] = "Speicherort für die Kopien auswählen";
inline constexpr char capok[] = "&OK";
inline constexpr char hntok[] = "Diesen Dialog schliessen.";

// Command line
inline constexpr char cmdusage[] = "Aufruf: wavilo [-h] [-v] [--] [DATEI [ZWEITE]]\n";
inline constexpr char cmdhelp[] =
    "Aufruf: wavilo [-h] [-v] [--] [DATEI [ZWEITE]]\n"
    "Zeigt Waveform-Dateien (.CSV) und Screenshots (.BMP) des Oszilloskops Owon HDS242.\n"
    "\n"
    "  DATEI          wird beim Start geöffnet\n"
    "  ZWEITE         eine zweite CSV-Datei, als zweite Kurve auf derselben Zeitachse\n"
    "  -h, --help     diese Hilfe anzeigen\n"
    "  -v, --version  die Version anzeigen\n"
    "  --             alles Weitere ist ein Dateiname, auch wenn es mit - beginnt\n"
    "\n"
    "Die Optionen von Qt gelten auch, z. B. -platform, -style, -stylesheet.\n";
inline constexpr char cmdonlytwo[] =
    "wavilo: nur die ersten zwei Dateien werden geöffnet: %1, %2\n";

// Measurements panel
inline constexpr char capmeasure[] = "&Messwerte";
inline constexpr char hntmeasure[] = "Aus den Samples berechnete Messwerte zeigen oder verbergen.";
inline constexpr char capmeasuredock[] = "Messwerte";
inline constexpr char capmeasureview[] = "Ansicht";
inline constexpr char capmeasuretotal[] = "Gesamt";
inline constexpr char capmeasurevalue[] = "Wert";
inline constexpr char capmeasurecursors[] = "Kursoren";
// In the order of the panel's rows.
inline constexpr char capmeasurerows[][24] = {
    "Minimum",         "Maximum",         "Spitze-Spitze",  "Mittelwert",    "Effektivwert",
    "AC-Effektivwert", "Ungültige Werte", "Oberer Pegel",   "Unterer Pegel", "Amplitude",
    "Frequenz",        "Periode",         "Tastverhältnis", "Pulsbreite +",  "Pulsbreite −",
    "Anstiegszeit",    "Abfallzeit",      "Überschwingen",  "Vorschwingen",  "Perioden",
    "Samples",
};
inline constexpr char hntmeasureperiods[] = "Kürzeste Periode %1, längste %2";
inline constexpr char capmeasuresigma[] = "σ";
inline constexpr char capmeasurepersample[] = "1/Sample";
inline constexpr char capmeasurecursor[][8] = {"ΔT", "1/ΔT", "ΔU", "U"};
// The delays from the first trace's edges to the second's, over both whole records.
inline constexpr char capmeasuredelayrows[][24] = {"Verzögerung ↑", "Verzögerung ↓"};
inline constexpr char capmeasuredelaycolumns[][16] = {"Anzahl", "Mittel", "Minimum", "Maximum",
                                                      "σ"};
inline constexpr char hntmeasuredelay[] =
    "Von jeder Flanke der ersten Kurve zur nächsten gleich gerichteten Flanke der zweiten, "
    "jeweils bei 50 % ihres Hubs, über beide ganzen Aufzeichnungen";
inline constexpr char capmeasurecopy[] = "&Kopieren";
inline constexpr char capmeasurecopyall[] = "&Tabelle kopieren";
inline constexpr char rsundefined[] = "—";

// A load that memory did not suffice for, in the window's own words; %1 is the file.
inline constexpr char errnomemory[] = "Nicht genug Arbeitsspeicher, um die Datei \"%1\" zu laden.";

// Why a load or a copy failed, in English. %1 and %2 are the parameters the core gives.
inline constexpr char errcannotopen[] = "Unable to open file \"%1\": %2";
inline constexpr char errtoolarge[] = "\"%1\" is too large: %2";
inline constexpr char errinvalidinteger[] = "\"%1\" is an invalid integer";
inline constexpr char errinvalidfloat[] = "\"%1\" is an invalid float";
inline constexpr char errrangecheck[] = "Range check error";
inline constexpr char errlistindex[] = "List index (0) out of bounds";
inline constexpr char errcannotcreate[] = "Unable to create file \"%1\": %2";
inline constexpr char errstreamwrite[] = "Stream write error: %1";
// What follows a token that the message cuts short.
inline constexpr char errtokencut[] = "\u2026";
// The reasons of a limit; %1 is the limit.
inline constexpr char errsilent[] = "nothing was written into it within %1 s";
inline constexpr char errstreamtoolong[] = "more than %1 MiB from a stream";
inline constexpr char errlinetoolong[] = "a line longer than %1 MiB";
inline constexpr char errtoomanysamples[] = "more than %1 samples, more than fit into memory";

// Information
inline constexpr char manual[] = "HDS242_Manual_de.PDF";
inline constexpr char downurl[] = "/downloads/wavilo.zip";
inline constexpr char rsaction[] = "Auswerten gespeicherter Anzeigen vom";

} // namespace texts
