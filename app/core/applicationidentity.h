#pragma once

// The program's fixed identity.
inline constexpr char quintaroApplicationName[] = "Quintaro";
inline constexpr char quintaroVersion[] = "1.9.1";
// Names the single-instance link.
inline constexpr char quintaroApplicationIdentifier[] = "com.nordwell.quintaro";
inline constexpr char quintaroMessagePattern[] = "%{time yyyy-MM-dd hh:mm:ss.zzz} %{message}";
inline constexpr char quintaroTranslation[] = ":/translations/en_US.qm";
// Names the launcher entry ("quintaro.desktop") and the icon of the theme.
inline constexpr char quintaroDesktopFileName[] = "quintaro";
