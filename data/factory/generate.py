#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the factory parameter tables of every supported firmware version.

The parameters are described once below, each with the version that introduced it (and, for a
few, the version that dropped it); option lists carry the version that added each option. From
that this script writes, next to itself:

  versions.txt        the firmware versions, oldest first
  <version>.tsv       one parameter table per version, in table order
  InterVersion.tsv    for every pair of versions the codes and option values that differ
  ../KVD7700_Module.ini  the power-dependent start values of every power capacity

Run it after changing the tables: /usr/bin/python3 data/factory/generate.py
The written files are what gets reviewed and compiled into the Default Database.
"""

import os
import sys

VERSIONS = ["01V03", "01V05", "02V01"]
V103, V105, V201 = range(3)

# Attribute bits.
RO = 0x01  # the operator cannot change the value
LOCK = 0x02  # cannot be changed while the converter runs
MINCODE = 0x04  # Min_Value holds a parameter code
MAXCODE = 0x08  # Max_Value holds a parameter code
OPT = 0x10  # option parameter
OFF0 = 0x20  # zero is shown as an off word

GROUPS = ["b0", "b1", "S0", "S1", "S2", "S3", "E0", "E1", "E2", "E3", "E4", "H0"]
THREE_DIGIT = ["E2.35", "E2.37", "E2.39", "E2.41", "E2.43", "E2.45", "E2.47", "E2.49"]

COLUMNS = ["Index", "Code", "Min_Value", "Max_Value", "Current_Value", "Default_Value",
           "Coefficient", "Unit", "Attribute", "Name_CN", "Options_CN", "Name_EN",
           "Options_EN", "Name_DE", "Options_DE"]


class Param:
    def __init__(self, code, en, cn, de, lo="", hi="", default="", coef=1, unit="NULL", attr=0,
                 options=None, since=V103, until=None):
        self.code = code
        self.names = (cn, en, de)
        self.lo, self.hi, self.default = lo, hi, default
        self.coef, self.unit, self.attr = coef, unit, attr
        self.options = options  # list of (en, cn, de, since)
        self.since, self.until = since, until

    def present(self, v):
        return self.since <= v and (self.until is None or v < self.until)

    def default_in(self, v):
        return self.default(v) if callable(self.default) else self.default


PARAMS = []


def o(en, cn, de, since=V103):
    return (en, cn, de, since)


def num(code, en, cn, de, lo, hi, default, coef=1, unit="NULL", attr=0, since=V103, until=None):
    PARAMS.append(Param(code, en, cn, de, lo, hi, default, coef, unit, attr, None, since, until))


def opt(code, en, cn, de, options, default=0, attr=0, since=V103, until=None):
    PARAMS.append(Param(code, en, cn, de, "", "", default, 1, "NULL", attr | OPT,
                        [x if len(x) == 4 else x + (V103,) for x in options], since, until))


DISABLED_ENABLED = [("Disabled", "无效", "Aus"), ("Enabled", "有效", "Ein")]
OFF_ON = [("Off", "关闭", "Aus"), ("On", "开启", "Ein")]
NO_YES = [("No", "否", "Nein"), ("Yes", "是", "Ja")]

# ---- b0: system and basic information ---------------------------------------------------------

num("b0.00", "User password", "用户密码", "Benutzerpasswort", "0", "65535", "0", attr=OFF0)
opt("b0.01", "Parameter write protection", "参数写保护", "Parameterschreibschutz", [
    ("All parameters can be changed", "全部参数可修改", "Alle Parameter änderbar"),
    ("Only the digital frequency can be changed", "仅数字设定频率可修改",
     "Nur Digitalfrequenz änderbar"),
    ("All parameters locked", "全部参数锁定", "Alle Parameter gesperrt")])
opt("b0.02", "Parameter initialisation", "参数初始化", "Parameterinitialisierung", [
    ("No action", "无操作", "Keine Aktion"),
    ("Restore factory settings", "恢复出厂设置", "Werkseinstellungen laden"),
    ("Clear fault record", "清除故障记录", "Fehlerspeicher löschen")], attr=LOCK)
opt("b0.03", "STOP key function", "STOP键功能", "Funktion der STOP-Taste", [
    ("Keypad control only", "仅键盘控制时有效", "Nur bei Bedienfeldsteuerung"),
    ("All command sources", "所有命令源均有效", "Bei allen Befehlsquellen")], default=1)
opt("b0.04", "REV/JOG key function", "REV/JOG键功能", "Funktion der REV/JOG-Taste", [
    ("Reverse run", "反转运行", "Rückwärtslauf"),
    ("Jog", "点动", "Tippbetrieb"),
    ("Change direction", "正反转切换", "Drehrichtung umschalten")], default=1)
num("b0.05", "Speed display factor", "转速显示系数", "Faktor Drehzahlanzeige",
    "0.01", "100.00", "1.00", coef=100)
num("b0.06", "Line speed display factor", "线速度显示系数", "Faktor Bahngeschwindigkeit",
    "0.01", "100.00", "1.00", coef=100)
num("b0.10", "Product series", "产品系列号", "Produktserie", "0", "9999", "7700", attr=RO)
num("b0.11", "Rated power of the converter", "变频器额定功率", "Umrichter-Nennleistung",
    "0.00", "99.99", "4.00", coef=100, unit="kW", attr=RO)
num("b0.12", "Rated current of the converter", "变频器额定电流", "Umrichter-Nennstrom",
    "0.0", "999.9", "9.6", coef=10, unit="A", attr=RO)
num("b0.13", "Hardware version", "硬件版本", "Hardwareversion", "0.00", "99.99", "1.00",
    coef=100, attr=RO)
num("b0.14", "Software version", "软件版本", "Softwareversion", "0", "9999",
    lambda v: VERSIONS[v][:2].lstrip("0") + VERSIONS[v][3:], attr=RO)
num("b0.15", "Accumulated running time", "累计运行时间", "Betriebsstunden", "0", "65535", "0",
    unit="h", attr=RO)
num("b0.16", "Accumulated power-on time", "累计上电时间", "Einschaltstunden", "0", "65535",
    "0", unit="h", attr=RO)
opt("b0.17", "Cooling fan control", "风扇控制", "Lüftersteuerung", [
    ("Runs with the converter", "运行时风扇运转", "Läuft mit dem Umrichter"),
    ("Always on", "上电即运转", "Immer an"),
    o("Temperature controlled", "按温度控制", "Temperaturgesteuert", V105)])
num("b0.18", "Keypad backlight time", "键盘背光时间", "Beleuchtungsdauer Bedienfeld", "0",
    "600", "60", unit="s", attr=OFF0)
num("b0.20", "Rated supply voltage", "额定输入电压", "Netznennspannung", "200", "480", "380",
    unit="V", attr=LOCK)
opt("b0.21", "Automatic voltage regulation", "自动稳压功能", "Automatische Spannungsregelung", [
    ("Disabled", "无效", "Aus"),
    ("Always active", "一直有效", "Immer aktiv"),
    ("Inactive while decelerating", "仅减速时无效", "Beim Verzögern aus")], default=2)
num("b0.22", "Accumulated energy", "累计耗电量", "Energiezähler", "0", "65535", "0",
    unit="kWh", attr=RO, since=V105)
MONITOR_RUN = [
    ("Output frequency", "输出频率", "Ausgangsfrequenz"),
    ("Set frequency", "设定频率", "Sollfrequenz"),
    ("Output current", "输出电流", "Ausgangsstrom"),
    ("Output voltage", "输出电压", "Ausgangsspannung"),
    ("DC bus voltage", "母线电压", "Zwischenkreisspannung"),
    ("Output power", "输出功率", "Ausgangsleistung"),
    ("Motor speed", "电机转速", "Motordrehzahl"),
    o("PID setpoint", "PID给定值", "PID-Sollwert", V105),
    o("PID feedback", "PID反馈值", "PID-Istwert", V105),
    o("Module temperature", "模块温度", "Modultemperatur", V201),
    # Later firmware knows more items than this table names; they show as this last entry.
    o("Further monitored values", "其他监视项", "Weitere Anzeigewerte", V201)]
opt("b0.30", "Display while running", "运行时监视项", "Anzeige im Betrieb", MONITOR_RUN)
opt("b0.31", "Display while stopped", "停机时监视项", "Anzeige im Stillstand", [
    ("Set frequency", "设定频率", "Sollfrequenz"),
    ("DC bus voltage", "母线电压", "Zwischenkreisspannung"),
    ("Input terminal state", "输入端子状态", "Zustand Eingangsklemmen"),
    ("Output terminal state", "输出端子状态", "Zustand Ausgangsklemmen"),
    ("Analogue input AIV", "模拟量输入AIV", "Analogeingang AIV"),
    ("Analogue input AIC", "模拟量输入AIC", "Analogeingang AIC"),
    o("PID setpoint", "PID给定值", "PID-Sollwert", V105),
    o("PID feedback", "PID反馈值", "PID-Istwert", V105),
    o("Module temperature", "模块温度", "Modultemperatur", V201),
    o("Further monitored values", "其他监视项", "Weitere Anzeigewerte", V201)], default=1)

# ---- b1: command source, frequency source, limits and ramps ---------------------------------

opt("b1.00", "Main frequency source", "主频率源", "Hauptsollwertquelle", [
    ("Keypad digital setting", "键盘数字设定", "Digitale Vorgabe am Bedienfeld"),
    ("Keypad potentiometer", "键盘电位器", "Potentiometer am Bedienfeld"),
    ("Analogue input AIV", "模拟量输入AIV", "Analogeingang AIV"),
    ("Analogue input AIC", "模拟量输入AIC", "Analogeingang AIC"),
    ("Multi-speed", "多段速", "Festfrequenzen"),
    ("Serial link", "串行通讯", "Serielle Schnittstelle"),
    ("Simple PLC", "简易PLC", "Einfache SPS"),
    o("PID control", "PID控制", "PID-Regelung", V105),
    o("Terminal UP/DOWN", "端子UP/DOWN", "Klemmen AUF/AB", V201)])
opt("b1.01", "Keep digital frequency at power-off", "掉电时数字频率记忆",
    "Digitalfrequenz bei Netzausfall speichern", [
        ("Not stored", "不记忆", "Nicht speichern"),
        ("Stored", "记忆", "Speichern")], default=1)
opt("b1.02", "Run command source", "运行命令源", "Befehlsquelle", [
    ("Keypad", "键盘", "Bedienfeld"),
    ("Terminals", "端子", "Klemmen"),
    ("Serial link", "串行通讯", "Serielle Schnittstelle")])
opt("b1.03", "Run direction", "运行方向", "Drehrichtung", [
    ("Forward", "正转", "Vorwärts"),
    ("Reverse", "反转", "Rückwärts"),
    ("Reverse run disabled", "禁止反转", "Rückwärtslauf gesperrt")], attr=LOCK)
num("b1.04", "Digital frequency setting", "数字设定频率", "Digitaler Frequenzsollwert",
    "b1.07", "b1.06", "50.00", coef=100, unit="Hz", attr=MINCODE | MAXCODE)
num("b1.05", "Maximum frequency", "最大频率", "Maximalfrequenz", "10.00", "400.00", "50.00",
    coef=100, unit="Hz", attr=LOCK)
num("b1.06", "Upper frequency limit", "上限频率", "Obere Frequenzgrenze", "b1.07", "b1.05",
    "50.00", coef=100, unit="Hz", attr=MINCODE | MAXCODE)
num("b1.07", "Lower frequency limit", "下限频率", "Untere Frequenzgrenze", "0.00", "b1.06",
    "0.00", coef=100, unit="Hz", attr=MAXCODE)
for k in range(1, 5):
    num("b1.%02d" % (6 + 2 * k), "Acceleration time %d" % k, "加速时间%d" % k,
        "Hochlaufzeit %d" % k, "0.1", "3600.0", "10.0", coef=10, unit="s")
    num("b1.%02d" % (7 + 2 * k), "Deceleration time %d" % k, "减速时间%d" % k,
        "Rücklaufzeit %d" % k, "0.1", "3600.0", "10.0", coef=10, unit="s")
opt("b1.16", "Ramp shape", "加减速方式", "Rampenform", [
    ("Linear", "直线", "Linear"),
    ("S-curve", "S曲线", "S-Kurve")], attr=LOCK)
num("b1.17", "S-curve start section", "S曲线起始段比例", "S-Kurve Anfangsanteil", "10.0",
    "50.0", "20.0", coef=10, unit="%")
num("b1.18", "S-curve end section", "S曲线结束段比例", "S-Kurve Endanteil", "10.0", "50.0",
    "20.0", coef=10, unit="%")
opt("b1.19", "Set frequency below lower limit", "设定频率低于下限时", "Sollwert unter Untergrenze", [
    ("Run at the lower limit", "以下限频率运行", "Mit Untergrenze weiterlaufen"),
    ("Stop", "停机", "Stoppen"),
    ("Run at zero speed", "零速运行", "Mit Drehzahl null laufen")])
num("b1.20", "Dead time on direction change", "正反转死区时间", "Totzeit bei Drehrichtungswechsel",
    "0.0", "60.0", "0.0", coef=10, unit="s")
opt("b1.21", "Auxiliary frequency source", "辅助频率源", "Zusatzsollwertquelle", [
    ("None", "无", "Keine"),
    ("Analogue input AIV", "模拟量输入AIV", "Analogeingang AIV"),
    ("Analogue input AIC", "模拟量输入AIC", "Analogeingang AIC"),
    ("Serial link", "串行通讯", "Serielle Schnittstelle")], since=V105)
num("b1.22", "Auxiliary frequency range", "辅助频率范围", "Bereich Zusatzsollwert", "0", "100",
    "100", unit="%", since=V201)

# ---- S0: start, stop and V/F ------------------------------------------------------------------

opt("S0.00", "V/F curve", "V/F曲线", "U/f-Kennlinie", [
    ("Linear", "直线V/F", "Linear"),
    ("Square (fans and pumps)", "平方V/F(风机水泵)", "Quadratisch (Lüfter, Pumpen)"),
    ("User-defined points", "多点自定义V/F", "Benutzerdefinierte Punkte")], attr=LOCK)
num("S0.01", "V/F frequency point 1", "V/F频率点1", "U/f-Frequenzpunkt 1", "0.00", "S0.03",
    "12.50", coef=100, unit="Hz", attr=MAXCODE)
num("S0.02", "V/F voltage point 1", "V/F电压点1", "U/f-Spannungspunkt 1", "0.0", "100.0",
    "25.0", coef=10, unit="%")
num("S0.03", "V/F frequency point 2", "V/F频率点2", "U/f-Frequenzpunkt 2", "S0.01", "S0.05",
    "25.00", coef=100, unit="Hz", attr=MINCODE | MAXCODE)
num("S0.04", "V/F voltage point 2", "V/F电压点2", "U/f-Spannungspunkt 2", "0.0", "100.0",
    "50.0", coef=10, unit="%")
num("S0.05", "V/F frequency point 3", "V/F频率点3", "U/f-Frequenzpunkt 3", "S0.03", "b1.05",
    "37.50", coef=100, unit="Hz", attr=MINCODE | MAXCODE)
num("S0.06", "V/F voltage point 3", "V/F电压点3", "U/f-Spannungspunkt 3", "0.0", "100.0",
    "75.0", coef=10, unit="%")
opt("S0.07", "Start mode", "启动方式", "Startart", [
    ("Direct start", "直接启动", "Direktstart"),
    ("DC braking, then start", "先直流制动再启动", "Erst Gleichstrombremsung, dann Start"),
    ("Start with speed search", "转速跟踪启动", "Start mit Drehzahlsuche")], attr=LOCK)
# Zero hands the boost over to the converter, which raises it with the load.
num("S0.08", "Torque boost", "转矩提升", "Drehmomentanhebung", "0.0", "30.0", "0.0", coef=10,
    unit="%", attr=OFF0 | LOCK)
num("S0.09", "Torque boost cut-off frequency", "转矩提升截止频率",
    "Grenzfrequenz Drehmomentanhebung", "0.00", "50.00", "25.00", coef=100, unit="Hz")
num("S0.10", "Start frequency", "启动频率", "Startfrequenz", "0.00", "10.00", "0.50", coef=100,
    unit="Hz")
num("S0.11", "Start frequency hold time", "启动频率保持时间", "Haltezeit Startfrequenz", "0.0",
    "10.0", "0.0", coef=10, unit="s")
num("S0.12", "DC braking current at start", "启动直流制动电流", "Gleichstrombremsstrom beim Start",
    "0", "100", "50", unit="%")
num("S0.13", "DC braking time at start", "启动直流制动时间", "Gleichstrombremszeit beim Start",
    "0.0", "30.0", "0.0", coef=10, unit="s", attr=OFF0)
opt("S0.14", "Stop mode", "停机方式", "Stoppart", [
    ("Ramp to stop", "减速停车", "Rampe bis Stillstand"),
    ("Coast to stop", "自由停车", "Austrudeln")])
num("S0.15", "DC braking frequency at stop", "停机直流制动起始频率",
    "Startfrequenz Gleichstrombremsung beim Stopp", "0.00", "50.00", "0.00", coef=100, unit="Hz")
num("S0.16", "DC braking current at stop", "停机直流制动电流", "Gleichstrombremsstrom beim Stopp",
    "0", "100", "50", unit="%")
num("S0.17", "DC braking time at stop", "停机直流制动时间", "Gleichstrombremszeit beim Stopp",
    "0.0", "30.0", "0.0", coef=10, unit="s", attr=OFF0)
num("S0.18", "Slip compensation gain", "转差补偿增益", "Schlupfkompensation", "0", "200", "0",
    unit="%", attr=OFF0)
num("S0.19", "Speed search current", "转速跟踪电流", "Suchstrom Drehzahlsuche", "50", "200",
    "100", unit="%", since=V105)
opt("S0.20", "Automatic energy saving", "自动节能运行", "Automatische Energieeinsparung", OFF_ON,
    since=V201)

# ---- S1: factory calibration (not offered for editing) --------------------------------------

num("S1.00", "Current measurement gain, phase U", "U相电流检测增益",
    "Stromerfassung Verstärkung Phase U", "80.0", "120.0", "100.0", coef=10, unit="%",
    attr=RO | LOCK)
num("S1.01", "Current measurement gain, phase V", "V相电流检测增益",
    "Stromerfassung Verstärkung Phase V", "80.0", "120.0", "100.0", coef=10, unit="%",
    attr=RO | LOCK)
num("S1.02", "Current measurement gain, phase W", "W相电流检测增益",
    "Stromerfassung Verstärkung Phase W", "80.0", "120.0", "100.0", coef=10, unit="%",
    attr=RO | LOCK)
num("S1.03", "DC bus voltage calibration", "母线电压校正", "Abgleich Zwischenkreisspannung",
    "80.0", "120.0", "100.0", coef=10, unit="%", attr=LOCK)
num("S1.04", "AIV zero offset", "AIV零点偏移", "Nullpunktversatz AIV", "0.00", "1.00", "0.00",
    coef=100, unit="V", attr=LOCK)
num("S1.05", "AIC zero offset", "AIC零点偏移", "Nullpunktversatz AIC", "0.00", "2.00", "0.00",
    coef=100, unit="mA", attr=LOCK)
num("S1.06", "Dead-time compensation", "死区补偿", "Totzeitkompensation", "0", "100", "50",
    unit="%", attr=LOCK)
# Fixed in hardware from 02V01 on.
num("S1.07", "Over-current detection level", "过流检测水平", "Überstrom-Erkennungsschwelle",
    "100", "250", "200", unit="%", attr=RO | LOCK, until=V201)
num("S1.08", "Temperature sensor calibration", "温度传感器校正", "Abgleich Temperaturfühler",
    "80.0", "120.0", "100.0", coef=10, unit="%", attr=LOCK, since=V201)

# ---- S2: motor data and motor control --------------------------------------------------------

opt("S2.00", "Control mode", "控制方式", "Regelungsart", [
    ("V/F control", "V/F控制", "U/f-Steuerung"),
    ("Sensorless vector control", "无速度传感器矢量控制", "Sensorlose Vektorregelung")],
    attr=LOCK)
num("S2.01", "Motor rated power", "电机额定功率", "Motornennleistung", "0.10", "7.50", "4.00",
    coef=100, unit="kW", attr=LOCK)
num("S2.02", "Motor rated voltage", "电机额定电压", "Motornennspannung", "50", "480", "380",
    unit="V", attr=LOCK)
num("S2.03", "Motor rated current", "电机额定电流", "Motornennstrom", "0.1", "30.0", "8.8",
    coef=10, unit="A", attr=LOCK)
num("S2.04", "Motor rated frequency", "电机额定频率", "Motornennfrequenz", "10.00", "400.00",
    "50.00", coef=100, unit="Hz", attr=LOCK)
num("S2.05", "Motor rated speed", "电机额定转速", "Motornenndrehzahl", "100", "24000", "1440",
    unit="rpm", attr=LOCK)
opt("S2.06", "Motor identification", "电机参数辨识", "Motoridentifikation", [
    ("None", "不辨识", "Keine"),
    ("At standstill", "静态辨识", "Im Stillstand"),
    ("With rotation", "旋转辨识", "Mit Drehung")], attr=LOCK)
num("S2.10", "Stator resistance", "定子电阻", "Ständerwiderstand", "0.001", "65.000", "1.200",
    coef=1000, unit="Ω", attr=LOCK)
num("S2.11", "Rotor resistance", "转子电阻", "Läuferwiderstand", "0.001", "65.000", "0.910",
    coef=1000, unit="Ω", attr=LOCK)
num("S2.12", "Leakage inductance", "漏感", "Streuinduktivität", "0.1", "6500.0", "10.5",
    coef=10, unit="mH", attr=LOCK)
num("S2.13", "Mutual inductance", "互感", "Hauptinduktivität", "0.1", "6500.0", "150.0",
    coef=10, unit="mH", attr=LOCK)
num("S2.14", "No-load current", "空载电流", "Leerlaufstrom", "0.01", "60.00", "3.80", coef=100,
    unit="A", attr=LOCK)
num("S2.15", "Speed controller gain", "速度环比例增益", "P-Verstärkung Drehzahlregler", "1",
    "100", "30")
num("S2.16", "Speed controller integral time", "速度环积分时间", "Nachstellzeit Drehzahlregler",
    "0.01", "10.00", "0.50", coef=100, unit="s")
num("S2.17", "Torque limit", "转矩上限", "Drehmomentgrenze", "0.0", "200.0", "150.0", coef=10,
    unit="%")
num("S2.18", "Slip compensation in vector control", "矢量控制转差补偿",
    "Schlupfausgleich Vektorregelung", "50", "200", "100", unit="%")
num("S2.20", "Oscillation damping", "振荡抑制增益", "Schwingungsdämpfung", "0", "100", "10")
opt("S2.21", "Carrier frequency follows temperature", "载波频率随温度调整",
    "Taktfrequenz temperaturabhängig", NO_YES, default=1)
opt("S2.22", "Random PWM", "随机PWM", "Zufalls-PWM", OFF_ON)
num("S2.23", "Carrier frequency", "载波频率", "Taktfrequenz", "1.0", "16.0", "6.0", coef=10,
    unit="kHz")
num("S2.24", "Flux braking gain", "磁通制动增益", "Flussbremsung Verstärkung", "0", "200", "0",
    unit="%", attr=OFF0, since=V105)
num("S2.25", "Current controller bandwidth", "电流环带宽", "Bandbreite Stromregler", "100",
    "2000", "500", unit="Hz", attr=LOCK, since=V201)

# ---- S3: auxiliary functions and protection --------------------------------------------------

num("S3.00", "Jog frequency", "点动频率", "Tippfrequenz", "0.00", "b1.05", "5.00", coef=100,
    unit="Hz", attr=MAXCODE)
num("S3.01", "Jog acceleration time", "点动加速时间", "Tipp-Hochlaufzeit", "0.1", "3600.0",
    "10.0", coef=10, unit="s")
num("S3.02", "Jog deceleration time", "点动减速时间", "Tipp-Rücklaufzeit", "0.1", "3600.0",
    "10.0", coef=10, unit="s")
for k in range(1, 4):
    num("S3.%02d" % (2 + k), "Skip frequency %d" % k, "跳跃频率%d" % k, "Ausblendfrequenz %d" % k,
        "b1.07", "b1.06", "0.00", coef=100, unit="Hz", attr=MINCODE | MAXCODE)
num("S3.06", "Skip frequency band", "跳跃频率幅度", "Ausblendbandbreite", "0.00", "5.00",
    "0.00", coef=100, unit="Hz", attr=OFF0)
opt("S3.07", "Motor overload protection", "电机过载保护", "Motorüberlastschutz",
    DISABLED_ENABLED, default=1)
num("S3.08", "Motor overload level", "电机过载保护系数", "Motorüberlastschutz Pegel", "20.0",
    "120.0", "100.0", coef=10, unit="%")
num("S3.09", "Overload pre-warning level", "过载预警水平", "Überlast-Vorwarnschwelle", "50",
    "200", "130", unit="%")
num("S3.10", "Overload pre-warning delay", "过载预警延时", "Überlast-Vorwarnverzögerung", "0.0",
    "60.0", "5.0", coef=10, unit="s")
opt("S3.11", "Over-current stall protection", "过流失速保护", "Überstrom-Kippschutz",
    DISABLED_ENABLED, default=1)
num("S3.12", "Over-current stall level", "过流失速点", "Überstrom-Kippschwelle", "100", "200",
    "150", unit="%")
opt("S3.13", "Input phase loss protection", "输入缺相保护", "Eingangsphasenausfall-Schutz",
    DISABLED_ENABLED, default=1)
opt("S3.14", "Output phase loss protection", "输出缺相保护", "Ausgangsphasenausfall-Schutz",
    DISABLED_ENABLED, default=1)
opt("S3.15", "Restart after power loss", "瞬停再启动", "Wiederanlauf nach Netzausfall",
    DISABLED_ENABLED)
num("S3.16", "Restart waiting time", "再启动等待时间", "Wartezeit Wiederanlauf", "0.0", "60.0",
    "1.0", coef=10, unit="s")
opt("S3.19", "Over-voltage stall protection", "过压失速保护", "Überspannungs-Kippschutz",
    DISABLED_ENABLED, default=1)
num("S3.20", "Over-voltage stall level", "过压失速点", "Überspannungs-Kippschwelle", "300", "885",
    "760", unit="V", attr=LOCK)
num("S3.21", "Automatic fault resets", "故障自动复位次数", "Anzahl automatischer Quittierungen",
    "0", "10", "0", attr=OFF0)
num("S3.22", "Automatic fault reset interval", "故障自动复位间隔",
    "Intervall automatische Quittierung", "0.1", "100.0", "1.0", coef=10, unit="s")
opt("S3.23", "Terminal jog has priority", "端子点动优先", "Klemmen-Tippbetrieb hat Vorrang",
    DISABLED_ENABLED, since=V105)
num("S3.24", "Load loss detection level", "掉载检测水平", "Lastverlust-Erkennungsschwelle", "0.0",
    "100.0", "0.0", coef=10, unit="%", attr=OFF0, since=V201)

# ---- E0: digital input terminals --------------------------------------------------------------

TERMINAL_FUNCTIONS = [
    ("No function", "无功能", "Keine Funktion"),
    ("Forward run", "正转运行", "Vorwärtslauf"),
    ("Reverse run", "反转运行", "Rückwärtslauf"),
    ("Three-wire run control", "三线式运行控制", "Dreidrahtsteuerung"),
    ("Forward jog", "正转点动", "Tippen vorwärts"),
    ("Reverse jog", "反转点动", "Tippen rückwärts"),
    ("Coast to stop", "自由停车", "Austrudeln"),
    ("Fault reset", "故障复位", "Fehlerquittierung"),
    ("External fault input", "外部故障输入", "Externer Fehler"),
    ("Frequency up", "频率递增", "Frequenz erhöhen"),
    ("Frequency down", "频率递减", "Frequenz verringern"),
    ("Clear up/down setting", "递增递减设定清零", "Auf/Ab-Vorgabe löschen"),
    ("Multi-speed bit 1", "多段速端子1", "Festfrequenz-Bit 1"),
    ("Multi-speed bit 2", "多段速端子2", "Festfrequenz-Bit 2"),
    ("Multi-speed bit 3", "多段速端子3", "Festfrequenz-Bit 3"),
    ("Multi-speed bit 4", "多段速端子4", "Festfrequenz-Bit 4"),
    ("Ramp time selection bit 1", "加减速时间选择1", "Rampenauswahl Bit 1"),
    ("Ramp time selection bit 2", "加减速时间选择2", "Rampenauswahl Bit 2"),
    ("Hold ramp", "加减速禁止", "Rampe anhalten"),
    ("Pause simple PLC", "简易PLC暂停", "SPS anhalten"),
    ("Reset simple PLC", "简易PLC复位", "SPS zurücksetzen"),
    ("Pause PID", "PID暂停", "PID anhalten"),
    ("Counter input", "计数器输入", "Zählereingang"),
    ("Counter reset", "计数器复位", "Zähler zurücksetzen"),
    ("Command source to keypad", "命令切换至键盘", "Befehlsquelle auf Bedienfeld"),
    ("DC braking", "直流制动", "Gleichstrombremsung"),
    o("Run disable", "运行禁止", "Betriebssperre", V105),
    o("Start timer", "定时器启动", "Timer starten", V105),
    o("Frequency source to AIC", "频率源切换至AIC", "Sollwertquelle auf AIC", V201),
    o("Emergency stop", "紧急停车", "Not-Halt", V201)]
opt("E0.00", "Function of virtual input VX", "虚拟端子VX功能", "Funktion virtueller Eingang VX",
    TERMINAL_FUNCTIONS, attr=LOCK)
for k, default in zip(range(1, 6), [1, 2, 7, 12, 13]):
    opt("E0.%02d" % k, "Function of input X%d" % k, "X%d端子功能" % k,
        "Funktion Eingang X%d" % k, TERMINAL_FUNCTIONS, default=default, attr=LOCK)
opt("E0.06", "Two-wire/three-wire mode", "端子命令方式", "Zweidraht-/Dreidrahtbetrieb", [
    ("Two-wire mode 1", "两线式1", "Zweidraht 1"),
    ("Two-wire mode 2", "两线式2", "Zweidraht 2"),
    ("Three-wire mode 1", "三线式1", "Dreidraht 1"),
    ("Three-wire mode 2", "三线式2", "Dreidraht 2")], attr=LOCK)
num("E0.07", "Input filter time", "输入滤波时间", "Eingangsfilterzeit", "0.000", "1.000", "0.010",
    coef=1000, unit="s")
num("E0.08", "Up/down rate", "递增递减速率", "Auf/Ab-Änderungsrate", "0.01", "50.00", "1.00",
    coef=100, unit="Hz/s")
num("E0.09", "Inverted inputs (bit mask)", "输入端子取反(位)", "Invertierte Eingänge (Bitmaske)",
    "0", "31", "0")
for k in range(1, 6):
    num("E0.%02d" % (9 + k), "X%d switch-on delay" % k, "X%d端子延迟时间" % k,
        "Einschaltverzögerung X%d" % k, "0.0", "60.0", "0.0", coef=10, unit="s")
opt("E0.15", "Check terminals at power-on", "上电时检查端子", "Klemmenprüfung beim Einschalten",
    DISABLED_ENABLED, since=V105)

# ---- E1: analogue inputs and outputs, digital outputs -----------------------------------------

for name, cn, de, unit, lo_v, hi_v, base in [
        ("AIV", "AIV", "AIV", "V", "0.00", "10.00", 0), ("AIC", "AIC", "AIC", "mA", "4.00", "20.00", 5)]:
    top = "10.00" if unit == "V" else "20.00"
    num("E1.%02d" % base, "%s lower limit" % name, "%s下限" % cn, "%s Untergrenze" % de,
        "0.00", top, lo_v, coef=100, unit=unit)
    num("E1.%02d" % (base + 1), "%s setting at lower limit" % name, "%s下限对应设定" % cn,
        "%s Sollwert an der Untergrenze" % de, "0.0", "100.0", "0.0", coef=10, unit="%")
    num("E1.%02d" % (base + 2), "%s upper limit" % name, "%s上限" % cn, "%s Obergrenze" % de,
        "0.00", top, hi_v, coef=100, unit=unit)
    num("E1.%02d" % (base + 3), "%s setting at upper limit" % name, "%s上限对应设定" % cn,
        "%s Sollwert an der Obergrenze" % de, "0.0", "100.0", "100.0", coef=10, unit="%")
    num("E1.%02d" % (base + 4), "%s filter time" % name, "%s滤波时间" % cn,
        "%s Filterzeit" % de, "0.00", "10.00", "0.10", coef=100, unit="s")
opt("E1.10", "AO1 output function", "AO1输出功能", "Funktion Analogausgang AO1", [
    ("Output frequency", "输出频率", "Ausgangsfrequenz"),
    ("Set frequency", "设定频率", "Sollfrequenz"),
    ("Output current", "输出电流", "Ausgangsstrom"),
    ("Output voltage", "输出电压", "Ausgangsspannung"),
    ("Output power", "输出功率", "Ausgangsleistung"),
    ("Motor speed", "电机转速", "Motordrehzahl"),
    ("AIV input", "AIV输入", "AIV-Eingang"),
    ("AIC input", "AIC输入", "AIC-Eingang"),
    o("Set over the serial link", "通讯设定", "Über die Schnittstelle vorgegeben", V105)])
num("E1.11", "AO1 output at 0 %", "AO1下限输出", "AO1-Ausgang bei 0 %", "0.00", "10.00", "0.00",
    coef=100, unit="V")
num("E1.12", "AO1 output at 100 %", "AO1上限输出", "AO1-Ausgang bei 100 %", "0.00", "10.00",
    "10.00", coef=100, unit="V")
OUTPUT_FUNCTIONS = [
    ("No function", "无功能", "Keine Funktion"),
    ("Converter running", "变频器运行中", "Umrichter in Betrieb"),
    ("Fault", "故障输出", "Störung"),
    ("Frequency reached", "频率到达", "Frequenz erreicht"),
    ("Frequency level reached", "频率水平检测到达", "Frequenzschwelle erreicht"),
    ("Zero speed", "零速运行中", "Drehzahl null"),
    ("Overload pre-warning", "过载预警", "Überlastvorwarnung"),
    ("Under-voltage", "欠压状态", "Unterspannung"),
    ("Ready to run", "运行准备就绪", "Betriebsbereit"),
    ("PLC stage finished", "PLC阶段完成", "SPS-Schritt beendet"),
    ("PLC cycle finished", "PLC循环完成", "SPS-Zyklus beendet"),
    ("Counter value reached", "计数值到达", "Zählerstand erreicht"),
    ("Upper frequency limit reached", "上限频率到达", "Obere Frequenzgrenze erreicht"),
    ("Lower frequency limit reached", "下限频率到达", "Untere Frequenzgrenze erreicht"),
    o("Timer expired", "定时到达", "Timer abgelaufen", V105),
    o("Set over the serial link", "通讯控制", "Über die Schnittstelle gesetzt", V201)]
opt("E1.14", "Y1 output function", "Y1输出功能", "Funktion Ausgang Y1", OUTPUT_FUNCTIONS,
    default=1)
opt("E1.15", "Relay output function", "继电器输出功能", "Funktion Relaisausgang",
    OUTPUT_FUNCTIONS, default=2)
num("E1.16", "Frequency level", "频率检测值", "Frequenzschwelle", "0.00", "b1.05", "30.00",
    coef=100, unit="Hz", attr=MAXCODE)
num("E1.17", "Frequency level hysteresis", "频率检测滞后", "Hysterese Frequenzschwelle", "0.0",
    "100.0", "5.0", coef=10, unit="%")
num("E1.18", "Frequency reached band", "频率到达检出幅度", "Bandbreite Frequenz erreicht", "0.0",
    "100.0", "0.0", coef=10, unit="%")
num("E1.19", "Inverted outputs (bit mask)", "输出端子取反(位)", "Invertierte Ausgänge (Bitmaske)",
    "0", "3", "0")
num("E1.20", "Relay switch-on delay", "继电器闭合延时", "Einschaltverzögerung Relais", "0.0",
    "60.0", "0.0", coef=10, unit="s", since=V201)

# ---- E2: PID, analogue curves and simple PLC --------------------------------------------------

opt("E2.00", "PID setpoint source", "PID给定源", "Quelle PID-Sollwert", [
    ("Keypad setting (E2.01)", "键盘设定(E2.01)", "Bedienfeld (E2.01)"),
    ("Analogue input AIV", "模拟量输入AIV", "Analogeingang AIV"),
    ("Analogue input AIC", "模拟量输入AIC", "Analogeingang AIC"),
    ("Serial link", "串行通讯", "Serielle Schnittstelle")])
num("E2.01", "PID keypad setpoint", "PID键盘给定", "PID-Sollwert Bedienfeld", "0.0", "100.0",
    "50.0", coef=10, unit="%")
opt("E2.02", "PID feedback source", "PID反馈源", "Quelle PID-Istwert", [
    ("Analogue input AIV", "模拟量输入AIV", "Analogeingang AIV"),
    ("Analogue input AIC", "模拟量输入AIC", "Analogeingang AIC"),
    ("Serial link", "串行通讯", "Serielle Schnittstelle")], default=1)
opt("E2.03", "PID action", "PID作用方向", "PID-Wirkrichtung", [
    ("Direct", "正作用", "Direkt"),
    ("Inverse", "反作用", "Invers")])
num("E2.04", "PID proportional gain", "PID比例增益", "PID-Proportionalverstärkung", "0.00",
    "100.00", "1.00", coef=100)
num("E2.05", "PID integral time", "PID积分时间", "PID-Nachstellzeit", "0.00", "100.00", "1.00",
    coef=100, unit="s", attr=OFF0)
num("E2.06", "PID derivative time", "PID微分时间", "PID-Vorhaltzeit", "0.00", "10.00", "0.00",
    coef=100, unit="s", attr=OFF0)
num("E2.07", "PID sampling period", "PID采样周期", "PID-Abtastzeit", "0.01", "100.00", "0.10",
    coef=100, unit="s")
num("E2.08", "PID deviation limit", "PID偏差极限", "PID-Regelabweichungsgrenze", "0.0", "100.0",
    "0.0", coef=10, unit="%", attr=OFF0)
num("E2.09", "PID feedback loss level", "PID反馈断线检测值", "PID-Istwertverlust-Schwelle", "0.0",
    "100.0", "0.0", coef=10, unit="%", attr=OFF0)
# Analogue input curves: the setting at either end may be negative (reverse direction), so these
# registers carry sign and magnitude.
for k in range(1, 4):
    base = 10 * k
    num("E2.%02d" % base, "Curve %d minimum input" % k, "曲线%d最小输入" % k,
        "Kennlinie %d minimaler Eingang" % k, "0.0", "100.0", "0.0", coef=10, unit="%")
    num("E2.%02d" % (base + 1), "Curve %d maximum input" % k, "曲线%d最大输入" % k,
        "Kennlinie %d maximaler Eingang" % k, "0.0", "100.0", "100.0", coef=10, unit="%")
    num("E2.%02d" % (base + 2), "Curve %d setting at minimum input" % k,
        "曲线%d最小输入对应设定" % k, "Kennlinie %d Sollwert bei Minimum" % k, "-100.0", "100.0",
        "0.0", coef=10, unit="%")
    num("E2.%02d" % (base + 3), "Curve %d setting at maximum input" % k,
        "曲线%d最大输入对应设定" % k, "Kennlinie %d Sollwert bei Maximum" % k, "-100.0", "100.0",
        "100.0", coef=10, unit="%")
    num("E2.%02d" % (base + 4), "Curve %d offset" % k, "曲线%d偏置" % k,
        "Kennlinie %d Offset" % k, "-50.0", "50.0", "0.0", coef=10, unit="%")
opt("E2.15", "Simple PLC run mode", "简易PLC运行方式", "Betriebsart einfache SPS", [
    ("Stop after one cycle", "单循环后停机", "Stopp nach einem Zyklus"),
    ("Hold the last stage", "单循环后保持最终值", "Letzten Schritt halten"),
    ("Repeat cycles", "连续循环", "Zyklen wiederholen")])
opt("E2.16", "Simple PLC state at power-off", "简易PLC掉电记忆", "SPS-Zustand bei Netzausfall", [
    ("Not stored", "不记忆", "Nicht speichern"),
    ("Stage and time stored", "记忆阶段和时间", "Schritt und Zeit speichern")])
num("E2.17", "PID output upper limit", "PID输出上限", "PID-Ausgang Obergrenze", "0.0", "100.0",
    "100.0", coef=10, unit="%", since=V105)
num("E2.18", "PID integral separation level", "PID积分分离阈值", "PID-Integralabschaltschwelle",
    "0.0", "100.0", "0.0", coef=10, unit="%", attr=OFF0, since=V201)
# A PLC stage setting is three digits: hundreds the direction (0 forward, 1 reverse), tens the
# ramp time set (0..3), units the time unit of the stage (0 s, 1 min; 2 h from 01V05 on).
STAGE_SETTINGS = [o("%d%d%d" % (d, r, u), "%d%d%d" % (d, r, u), "%d%d%d" % (d, r, u),
                    V105 if u == 2 else V103)
                  for d in range(2) for r in range(4) for u in range(3)]
for k in range(1, 9):
    opt("E2.%02d" % (33 + 2 * k), "PLC stage %d setting" % k, "PLC第%d段设置" % k,
        "SPS-Schritt %d Einstellung" % k, STAGE_SETTINGS)
    num("E2.%02d" % (34 + 2 * k), "PLC stage %d time" % k, "PLC第%d段运行时间" % k,
        "SPS-Schritt %d Laufzeit" % k, "0.0", "3000.0", "10.0", coef=10)

# ---- E3: multi-speed, counter, timer, traverse and sleep --------------------------------------

for k in range(1, 16):
    num("E3.%02d" % (k - 1), "Multi-speed frequency %d" % k, "多段速频率%d" % k,
        "Festfrequenz %d" % k, "0.00", "b1.05", "%.2f" % min(5 * k, 50), coef=100, unit="Hz",
        attr=MAXCODE)
num("E3.15", "Counter target value", "计数目标值", "Zielwert Zähler", "1", "65535", "1000")
num("E3.16", "Counter intermediate value", "计数中间值", "Zwischenwert Zähler", "1", "65535",
    "500")
num("E3.17", "Timer duration", "定时时间", "Timerdauer", "0.0", "6500.0", "0.0", coef=10,
    unit="s", attr=OFF0)
opt("E3.18", "Traverse function", "摆频功能", "Pendelfunktion", DISABLED_ENABLED, attr=LOCK)
num("E3.19", "Traverse amplitude", "摆频幅度", "Pendelamplitude", "0.0", "100.0", "10.0",
    coef=10, unit="%")
num("E3.20", "Traverse jump", "突跳频率", "Pendelsprung", "0.0", "50.0", "2.0", coef=10,
    unit="%")
num("E3.21", "Traverse rise time", "摆频上升时间", "Anstiegszeit Pendeln", "0.1", "3600.0", "5.0",
    coef=10, unit="s")
num("E3.22", "Traverse fall time", "摆频下降时间", "Abfallzeit Pendeln", "0.1", "3600.0", "5.0",
    coef=10, unit="s")
num("E3.23", "Sleep frequency", "休眠频率", "Schlaffrequenz", "0.00", "b1.05", "0.00", coef=100,
    unit="Hz", attr=OFF0 | MAXCODE)
num("E3.24", "Sleep delay", "休眠延时", "Schlafverzögerung", "0.0", "3600.0", "60.0", coef=10,
    unit="s")
num("E3.25", "Wake-up level", "唤醒水平", "Aufwachschwelle", "0.0", "100.0", "50.0", coef=10,
    unit="%", since=V105)
num("E3.26", "Running hours message", "累计运行时间到达设定", "Meldeschwelle Betriebsstunden", "0",
    "65535", "0", unit="h", attr=OFF0, since=V201)

# ---- E4: fault handling and fault record ------------------------------------------------------

opt("E4.00", "Braking chopper", "制动单元", "Bremschopper", DISABLED_ENABLED, default=1,
    attr=LOCK)
num("E4.01", "Braking duty", "制动使用率", "Einschaltdauer Bremschopper", "0", "100", "50",
    unit="%")
num("E4.02", "Braking threshold voltage", "制动起始电压", "Einschaltspannung Bremschopper", "300",
    "885", "700", unit="V", attr=LOCK)
opt("E4.03", "Action on external fault", "外部故障动作", "Reaktion auf externen Fehler", [
    ("Coast to stop", "自由停车", "Austrudeln"),
    ("Ramp to stop", "减速停车", "Rampe bis Stillstand"),
    ("Keep running", "继续运行", "Weiterlaufen")])
opt("E4.04", "Fault output during automatic reset", "自动复位期间故障输出",
    "Störmeldung während automatischer Quittierung", [
        ("No output", "不动作", "Keine Meldung"),
        ("Output", "动作", "Meldung")])
opt("E4.05", "Earth fault test at power-on", "上电对地短路检测", "Erdschlussprüfung beim Einschalten",
    DISABLED_ENABLED, default=1)
num("E4.10", "Output frequency at the last fault", "最近故障时输出频率",
    "Ausgangsfrequenz beim letzten Fehler", "0.00", "655.35", "0.00", coef=100, unit="Hz",
    attr=RO)
num("E4.11", "Output current at the last fault", "最近故障时输出电流",
    "Ausgangsstrom beim letzten Fehler", "0.0", "6553.5", "0.0", coef=10, unit="A", attr=RO)
num("E4.12", "DC bus voltage at the last fault", "最近故障时母线电压",
    "Zwischenkreisspannung beim letzten Fehler", "0", "65535", "0", unit="V", attr=RO)
num("E4.13", "Input terminals at the last fault", "最近故障时输入端子状态",
    "Eingangsklemmen beim letzten Fehler", "0", "31", "0", attr=RO)
num("E4.14", "Module temperature at the last fault", "最近故障时模块温度",
    "Modultemperatur beim letzten Fehler", "0", "150", "0", unit="℃", attr=RO, since=V105)
# Fault record: plain fault codes, newest first, read together from the converter.
for k, (en, cn, de) in enumerate([("Last fault", "最近一次故障类型", "Letzter Fehler"),
                                  ("Second last fault", "前一次故障类型", "Vorletzter Fehler"),
                                  ("Third last fault", "前两次故障类型", "Drittletzter Fehler")]):
    num("E4.%02d" % (20 + k), en, cn, de, "0", "81", "0", attr=RO)

# ---- H0: serial link ---------------------------------------------------------------------------

opt("H0.00", "Baud rate", "波特率", "Baudrate", [
    ("1200", "1200", "1200"), ("2400", "2400", "2400"), ("4800", "4800", "4800"),
    ("9600", "9600", "9600"), ("19200", "19200", "19200"), ("38400", "38400", "38400"),
    o("57600", "57600", "57600", V201)], default=3)
opt("H0.01", "Data format", "数据格式", "Datenformat", [
    ("No parity (8N1)", "无校验(8N1)", "Keine Parität (8N1)"),
    ("Even parity (8E1)", "偶校验(8E1)", "Gerade Parität (8E1)"),
    ("Odd parity (8O1)", "奇校验(8O1)", "Ungerade Parität (8O1)"),
    ("No parity, 2 stop bits (8N2)", "无校验2停止位(8N2)", "Keine Parität, 2 Stoppbits (8N2)")])
num("H0.02", "Answer delay", "应答延时", "Antwortverzögerung", "0", "200", "2", unit="ms")
num("H0.03", "Slave address", "本机地址", "Slave-Adresse", "1", "247", "1")
num("H0.04", "Link timeout", "通讯超时时间", "Zeitüberschreitung Schnittstelle", "0.0", "60.0",
    "0.0", coef=10, unit="s", attr=OFF0)
opt("H0.05", "Action on link fault", "通讯故障动作", "Reaktion auf Schnittstellenfehler", [
    ("Message and coast to stop", "报警并自由停车", "Meldung und Austrudeln"),
    ("Message and keep running", "报警并继续运行", "Meldung und weiterlaufen"),
    ("Ramp to stop without message", "不报警减速停车", "Ohne Meldung Rampe bis Stillstand")])
opt("H0.06", "Answer write requests", "写操作应答", "Antwort auf Schreibzugriffe", [
    ("Answer", "应答", "Antworten"),
    ("No answer", "不应答", "Nicht antworten")])
opt("H0.07", "Link role", "通讯主从方式", "Rolle an der Schnittstelle", [
    ("Slave", "从机", "Slave"),
    ("Master", "主机", "Master")], since=V105)
# Set-points written over the link; the converter keeps them in RAM only, so reading them back
# tells nothing.
num("H0.10", "Frequency set over the link", "通讯设定频率", "Frequenzvorgabe über Schnittstelle",
    "0.00", "b1.05", "0.00", coef=100, unit="Hz", attr=MAXCODE)
num("H0.11", "PID setpoint over the link", "通讯PID给定", "PID-Sollwert über Schnittstelle",
    "0.0", "100.0", "0.0", coef=10, unit="%")
num("H0.12", "PID feedback over the link", "通讯PID反馈", "PID-Istwert über Schnittstelle",
    "0.0", "100.0", "0.0", coef=10, unit="%")
num("H0.13", "AO1 output over the link", "通讯AO1输出", "AO1-Ausgang über Schnittstelle", "0.0",
    "100.0", "0.0", coef=10, unit="%")
num("H0.14", "Torque limit over the link", "通讯转矩上限", "Drehmomentgrenze über Schnittstelle",
    "0.0", "200.0", "150.0", coef=10, unit="%")
num("H0.15", "Outputs set over the link (bit mask)", "通讯输出端子控制(位)",
    "Ausgänge über Schnittstelle (Bitmaske)", "0", "3", "0")
num("H0.16", "Upper frequency limit over the link", "通讯上限频率",
    "Obere Frequenzgrenze über Schnittstelle", "0.00", "b1.05", "50.00", coef=100, unit="Hz",
    attr=MAXCODE)
num("H0.17", "Ramp time over the link", "通讯加减速时间", "Rampenzeit über Schnittstelle", "0.1",
    "3600.0", "10.0", coef=10, unit="s")

# ---- power-dependent start values --------------------------------------------------------------

POWER_CODES = ["b0.20", "S2.01", "S2.02", "S2.03", "S2.04", "S2.05", "S2.10", "S2.11", "S2.12",
               "S2.13", "S2.14", "S2.23", "S3.20", "E4.02"]
# Rated data of a four-pole motor of each power; single-phase units feed a 230 V motor.
MODULE = {
    "single phase_0.4kW":  ["220", "0.40", "220", "2.0", "50.00", "1390", "7.000", "4.700",
                            "30.0", "333.0", "1.40", "8.0", "385", "375"],
    "single phase_0.75kW": ["220", "0.75", "220", "3.5", "50.00", "1400", "3.500", "2.670",
                            "18.3", "207.0", "2.10", "8.0", "385", "375"],
    "single phase_1.5kW":  ["220", "1.50", "220", "6.4", "50.00", "1420", "1.630", "1.200",
                            "9.3", "117.0", "3.50", "8.0", "385", "375"],
    "single phase_2.2kW":  ["220", "2.20", "220", "8.9", "50.00", "1430", "1.030", "0.770",
                            "6.7", "83.0", "4.50", "6.0", "385", "375"],
    "three phase_0.4kW":   ["380", "0.40", "380", "1.1", "50.00", "1390", "21.000", "14.000",
                            "90.0", "1000.0", "0.80", "8.0", "760", "700"],
    "three phase_0.75kW":  ["380", "0.75", "380", "2.0", "50.00", "1400", "10.500", "8.000",
                            "55.0", "620.0", "1.20", "8.0", "760", "700"],
    "three phase_1.5kW":   ["380", "1.50", "380", "3.7", "50.00", "1420", "4.900", "3.600",
                            "28.0", "350.0", "2.00", "8.0", "760", "700"],
    "three phase_2.2kW":   ["380", "2.20", "380", "5.1", "50.00", "1430", "3.100", "2.300",
                            "20.0", "250.0", "2.60", "6.0", "760", "700"],
    "three phase_4.0kW":   ["380", "4.00", "380", "8.8", "50.00", "1440", "1.200", "0.910",
                            "10.5", "150.0", "3.80", "6.0", "760", "700"],
}


# ---- writing -----------------------------------------------------------------------------------

def options_of(p, v):
    """The option values of p in version v and the option texts by language (CN, EN, DE)."""
    present = [x for x in p.options if x[3] <= v]
    texts = (";".join(x[1] for x in present), ";".join(x[0] for x in present),
             ";".join(x[2] for x in present))
    if p.code in THREE_DIGIT:
        values = [int(x[0]) for x in present]
    else:
        values = list(range(len(present)))
    return values, texts


def sort_key(p):
    return (GROUPS.index(p.code[:2]), int(p.code[3:]))


def table(v):
    return sorted((p for p in PARAMS if p.present(v)), key=sort_key)


def decimals(coef):
    d = 0
    while coef % 10 == 0:
        coef //= 10
        d += 1
    return d


def check(p):
    """Refuses a parameter whose texts would not survive the database or the value rules."""
    assert len(p.code) == 5 and p.code[:2] in GROUPS and p.code[2] == "." and p.code[3:].isdigit(), p.code
    for text in p.names:
        assert text and "\t" not in text and "\n" not in text, p.code
    if p.options:
        for x in p.options:
            assert all(t and ";" not in t and "\t" not in t for t in x[:3]), p.code
        return
    for text in (p.lo, p.hi, p.default_in(V103)):
        if text and (text[0].isdigit() or text[0] == "-"):
            frac = text.split(".")[1] if "." in text else ""
            assert len(frac) == decimals(p.coef), (p.code, text)


def write_tsv(path, header, rows):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Written by generate.py; change the script and run it again.\n")
        f.write("\t".join(header) + "\n")
        for row in rows:
            f.write("\t".join(str(x) for x in row) + "\n")


def version_table_rows(v):
    rows = []
    for index, p in enumerate(table(v)):
        default = p.default_in(v)
        if p.options:
            values, (cn_opts, en_opts, de_opts) = options_of(p, v)
            if p.code in THREE_DIGIT:
                lo, hi, default = "%03d" % values[0], "%03d" % values[-1], "%03d" % int(default)
            else:
                lo, hi, default = "0", str(len(values) - 1), str(default)
        else:
            lo, hi = p.lo, p.hi
            cn_opts = en_opts = de_opts = ""
        rows.append([index, p.code, lo, hi, default, default, p.coef, p.unit,
                     "0x%02X" % p.attr, p.names[0], cn_opts, p.names[1], en_opts, p.names[2],
                     de_opts])
    return rows


def gap_row(later, earlier):
    new, old = {p.code: p for p in table(later)}, {p.code: p for p in table(earlier)}
    codes = sorted(set(new) ^ set(old), key=lambda c: sort_key((new.get(c) or old.get(c))))
    entries = []
    for p in table(later):
        q = old.get(p.code)
        if not q or not p.options or not q.options:
            continue
        differ = sorted(set(options_of(p, later)[0]) ^ set(options_of(q, earlier)[0]))
        if differ:
            entries.append(p.code + ":" + ",".join(str(x) for x in differ))
    return [VERSIONS[later] + VERSIONS[earlier], ";".join(codes), ";".join(entries)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    codes = [p.code for p in PARAMS]
    assert len(codes) == len(set(codes)), "a code is described twice"
    for p in PARAMS:
        check(p)

    with open(os.path.join(here, "versions.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# Supported firmware versions, oldest first.\n")
        f.write("\n".join(VERSIONS) + "\n")
    for v, name in enumerate(VERSIONS):
        rows = version_table_rows(v)
        assert 200 <= len(rows) <= 320, (name, len(rows))
        write_tsv(os.path.join(here, name + ".tsv"), COLUMNS, rows)
    pairs = [gap_row(later, earlier) for later in range(len(VERSIONS)) for earlier in range(later)]
    write_tsv(os.path.join(here, "InterVersion.tsv"), ["VersionPair", "ParameterGap", "OptionGap"],
              pairs)

    lines = ["; Start values of the power-dependent parameters, by power capacity."]
    for power, values in MODULE.items():
        assert len(values) == len(POWER_CODES)
        lines.append("")
        lines.append("[%s]" % power)
        lines += ["%s=%s" % (code, value) for code, value in zip(POWER_CODES, values)]
    with open(os.path.join(here, "..", "KVD7700_Module.ini"), "w", encoding="ascii",
              newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    for v, name in enumerate(VERSIONS):
        print("%s: %d parameters" % (name, len(table(v))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
