<#
.SYNOPSIS
  Checks an installed Quillet on Windows 10 or 11 with the Microsoft Edge WebView2 Runtime:
  the parts that no Linux machine can run (the web view itself).

.DESCRIPTION
  Reads the import table of quillet.exe, then starts it with the web view's remote debugging
  open on this machine's loopback address only, and checks, printing PASS or FAIL for each:
    - it imports only DLLs every Windows has (nothing the loader must find beside it);
    - the window exists, is titled "Quillet", and the page has loaded (window.quillet is there);
    - keys typed right after the start, without a click, land in the editor;
    - the tray icon is in the notification area;
    - each of the eight commands answers through the page, and the window services work
      (Paste reads the clipboard, the maximize toggle, the float and expand shapes);
    - a Replace all in a 5 MB text, with the page then kept busy long enough for the engine to
      call it unresponsive, asks once whether to wait, and the page keeps its text;
    - a request elsewhere is refused, and the page shows nothing but itself;
    - the language list opens in front of the window, which stays on top of others;
    - close_app ends the program with status 0, and what Copy result (Ctrl+Enter) put on the
      clipboard just before is still there once the program has ended;
    - with -Setup, the installer run silently over a running Quillet makes it quit (status 0),
      replaces its files and ends with 0.
  It ends with "N passed, N failed" and exits with 1 when anything failed.

  It changes nothing lasting but a few snapshots in your history (the history cannot be moved
  elsewhere for a run): "quillet smoke test", the typed line and the 5 MB text; it puts the
  launch-at-sign-in setting back as it found it. Keep your hands off the keyboard and mouse
  while it runs: it types into Quillet's window. Close any running Quillet first.

.PARAMETER Exe
  The installed quillet.exe; by default the first found under Program Files or
  %LOCALAPPDATA%\Programs.

.PARAMETER Setup
  A quillet-setup.exe to install over the running Quillet, into the folder of -Exe; without it
  that check is skipped.

.EXAMPLE
  powershell -ExecutionPolicy Bypass -File windows-smoke.ps1 -Setup .\quillet-setup.exe
#>
param(
  [string]$Exe = "",
  [string]$Setup = "",
  [int]$Port = 9339
)
$ErrorActionPreference = "Stop"
$script:passed = 0
$script:failed = 0

function Report([string]$name, [bool]$ok, [string]$detail = "") {
  if ($ok) { $script:passed++; Write-Host "PASS  $name" }
  else { $script:failed++; Write-Host "FAIL  $name  $detail" }
}

Add-Type @"
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
public static class QuilletSmoke {
  [StructLayout(LayoutKind.Sequential)] public struct RECT { public int Left, Top, Right, Bottom; }
  [StructLayout(LayoutKind.Sequential)] public struct POINT { public int X, Y; }
  [StructLayout(LayoutKind.Sequential)] public struct NOTIFYICONIDENTIFIER {
    public int cbSize; public IntPtr hWnd; public uint uID; public Guid guidItem; }
  public delegate bool EnumProc(IntPtr hwnd, IntPtr data);
  [DllImport("user32.dll")] public static extern bool EnumWindows(EnumProc proc, IntPtr data);
  [DllImport("user32.dll")] public static extern uint GetWindowThreadProcessId(IntPtr hwnd, out uint pid);
  [DllImport("user32.dll", CharSet = CharSet.Unicode)] public static extern int GetClassName(IntPtr hwnd, StringBuilder name, int size);
  [DllImport("user32.dll", CharSet = CharSet.Unicode)] public static extern int GetWindowText(IntPtr hwnd, StringBuilder text, int size);
  [DllImport("user32.dll")] public static extern bool IsWindowVisible(IntPtr hwnd);
  [DllImport("user32.dll")] public static extern bool IsZoomed(IntPtr hwnd);
  [DllImport("user32.dll")] public static extern bool GetClientRect(IntPtr hwnd, out RECT rect);
  [DllImport("user32.dll")] public static extern uint GetDpiForWindow(IntPtr hwnd);
  [DllImport("shell32.dll")] public static extern int Shell_NotifyIconGetRect(ref NOTIFYICONIDENTIFIER id, out RECT rect);
  [DllImport("user32.dll")] public static extern IntPtr GetForegroundWindow();
  [DllImport("user32.dll")] public static extern IntPtr WindowFromPoint(POINT point);
  [DllImport("user32.dll")] public static extern IntPtr GetAncestor(IntPtr hwnd, uint flags);
  [DllImport("user32.dll")] public static extern bool ClientToScreen(IntPtr hwnd, ref POINT point);
  [DllImport("user32.dll")] public static extern int GetWindowLong(IntPtr hwnd, int index);
  [DllImport("user32.dll")] public static extern bool PostMessage(IntPtr hwnd, uint message, IntPtr wParam, IntPtr lParam);
  public static bool IsTopmost(IntPtr h) { return (GetWindowLong(h, -20) & 0x8) != 0; }  // GWL_EXSTYLE, WS_EX_TOPMOST
  // The top-level window a person sees at a point of the screen.
  public static IntPtr TopWindowAt(int x, int y) {
    var p = new POINT(); p.X = x; p.Y = y; return GetAncestor(WindowFromPoint(p), 2);  // GA_ROOT
  }
  public static POINT ClientOrigin(IntPtr h) { var p = new POINT(); ClientToScreen(h, ref p); return p; }
  // The DLLs the loader must find before the program runs: the names in the PE import table.
  public static string[] ImportedDlls(string path) {
    byte[] b = File.ReadAllBytes(path);
    int pe = BitConverter.ToInt32(b, 0x3C);
    int sections = BitConverter.ToUInt16(b, pe + 6);
    int optional = pe + 24;
    int table = optional + BitConverter.ToUInt16(b, pe + 20);
    bool pe32plus = BitConverter.ToUInt16(b, optional) == 0x20B;
    int importRva = BitConverter.ToInt32(b, optional + (pe32plus ? 112 : 96) + 8);
    Func<int, int> offsetOf = rva => {
      for (int i = 0; i < sections; i++) {
        int s = table + 40 * i;
        int start = BitConverter.ToInt32(b, s + 12);
        int size = Math.Max(BitConverter.ToInt32(b, s + 8), BitConverter.ToInt32(b, s + 16));
        if (rva >= start && rva < start + size) return rva - start + BitConverter.ToInt32(b, s + 20);
      }
      throw new InvalidDataException("an import outside every section");
    };
    var names = new List<string>();
    if (importRva == 0) return names.ToArray();
    for (int d = offsetOf(importRva); BitConverter.ToInt32(b, d + 12) != 0; d += 20) {
      int name = offsetOf(BitConverter.ToInt32(b, d + 12));
      names.Add(Encoding.ASCII.GetString(b, name, Array.IndexOf(b, (byte)0, name) - name).ToLowerInvariant());
    }
    return names.ToArray();
  }
  public static IntPtr WindowOf(uint pid, string cls) {
    IntPtr found = IntPtr.Zero;
    EnumWindows((h, d) => {
      uint owner; GetWindowThreadProcessId(h, out owner);
      var name = new StringBuilder(256); GetClassName(h, name, 256);
      if (owner == pid && name.ToString() == cls) { found = h; return false; }
      return true;
    }, IntPtr.Zero);
    return found;
  }
  public static string Title(IntPtr h) { var t = new StringBuilder(256); GetWindowText(h, t, 256); return t.ToString(); }
  public static bool TrayIconShown(IntPtr trayWindow) {
    var id = new NOTIFYICONIDENTIFIER(); id.cbSize = Marshal.SizeOf(id); id.hWnd = trayWindow; id.uID = 1;
    RECT r; return Shell_NotifyIconGetRect(ref id, out r) == 0;
  }
}
"@

if (-not $Exe) {
  $Exe = @("$env:ProgramFiles\Quillet\quillet.exe", "$env:LOCALAPPDATA\Programs\Quillet\quillet.exe") |
    Where-Object { Test-Path $_ } | Select-Object -First 1
}
if (-not $Exe -or -not (Test-Path $Exe)) { Write-Host "quillet.exe not found; give it with -Exe"; exit 2 }
if (Get-Process quillet -ErrorAction SilentlyContinue) { Write-Host "Quillet is running; close it first"; exit 2 }
Add-Type -AssemblyName System.Windows.Forms

# DLLs that are part of every Windows 10: a clean Windows stops before the program starts when
# it imports anything else.
$windowsDlls = @("kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
  "oleaut32.dll", "shcore.dll", "comctl32.dll", "msvcrt.dll")
$imported = [QuilletSmoke]::ImportedDlls($Exe)
$foreign = @($imported | Where-Object { $windowsDlls -notcontains $_ })
Report "quillet.exe imports only Windows' own DLLs" ($imported -contains "kernel32.dll" -and $foreign.Count -eq 0) "imports: $($imported -join ', ')"

# The web view reads its extra arguments from the environment: remote debugging, for this run.
$env:WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS = "--remote-debugging-address=127.0.0.1 --remote-debugging-port=$Port"
$process = Start-Process -FilePath $Exe -PassThru
$null = $process.Handle  # Windows PowerShell 5.1 knows the exit status only of a process whose handle it kept
Remove-Item Env:WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS

function Wait-For([scriptblock]$condition, [int]$seconds = 20) {
  $deadline = (Get-Date).AddSeconds($seconds)
  while ((Get-Date) -lt $deadline) {
    try { $value = & $condition; if ($value) { return $value } } catch {}
    Start-Sleep -Milliseconds 250
  }
  return $null
}

# Keys go to the window in front, as a person's do; false when that is not Quillet's window.
function Send-Keys([IntPtr]$to, [string]$keys) {
  if ([QuilletSmoke]::GetForegroundWindow() -ne $to) { return $false }
  [System.Windows.Forms.SendKeys]::SendWait($keys)
  return $true
}

try {
  $window = Wait-For { $h = [QuilletSmoke]::WindowOf($process.Id, "Quillet"); if ($h -ne [IntPtr]::Zero) { $h } }
  Report "the window exists" ($null -ne $window)
  if ($null -eq $window) { throw "no window" }
  Report "the window is shown" ([QuilletSmoke]::IsWindowVisible($window))
  Report "the title is Quillet" ([QuilletSmoke]::Title($window) -eq "Quillet") ([QuilletSmoke]::Title($window))
  $tray = [QuilletSmoke]::WindowOf($process.Id, "QuilletTray")
  $trayShown = Wait-For { [QuilletSmoke]::TrayIconShown($tray) } 10
  Report "the tray icon is in the notification area" ([bool]$trayShown)

  # The page through the web view's debugging channel.
  $target = Wait-For {
    Invoke-RestMethod "http://127.0.0.1:$Port/json/list" | Where-Object { $_.url -like "http://quillet.localhost/*" } |
      Select-Object -First 1
  }
  Report "the page is loaded from its own origin" ($null -ne $target)
  if ($null -eq $target) { throw "no page" }
  $socket = New-Object System.Net.WebSockets.ClientWebSocket
  $socket.ConnectAsync([Uri]$target.webSocketDebuggerUrl, [Threading.CancellationToken]::None).Wait()
  $script:nextId = 0

  function Send-Cdp([string]$method, $params) {
    $script:nextId++
    $json = @{ id = $script:nextId; method = $method; params = $params } | ConvertTo-Json -Depth 20 -Compress
    $bytes = [Text.Encoding]::UTF8.GetBytes($json)
    $socket.SendAsync([ArraySegment[byte]]$bytes, "Text", $true, [Threading.CancellationToken]::None).Wait()
    $buffer = New-Object byte[] 1048576
    while ($true) {
      $stream = New-Object IO.MemoryStream
      do {
        $received = $socket.ReceiveAsync([ArraySegment[byte]]$buffer, [Threading.CancellationToken]::None).Result
        $stream.Write($buffer, 0, $received.Count)
      } while (-not $received.EndOfMessage)
      $message = [Text.Encoding]::UTF8.GetString($stream.ToArray()) | ConvertFrom-Json
      if ($message.id -eq $script:nextId) { return $message }
    }
  }

  # Runs `expression` (a promise) in the page: { ok = value } or { error = text }.
  function Invoke-Page([string]$expression) {
    $wrapped = "Promise.resolve().then(() => $expression).then(v => ({ ok: v === undefined ? null : v }), e => ({ error: String(e) }))"
    $answer = Send-Cdp "Runtime.evaluate" @{ expression = $wrapped; awaitPromise = $true; returnByValue = $true }
    return $answer.result.result.value
  }

  $api = Invoke-Page "Object.keys(window.quillet).join(',')"
  Report "window.quillet is injected" ($api.ok -eq "invoke,listen,startDragging,toggleMaximize,readClipboardText") ($api | ConvertTo-Json -Compress)

  # No click first: the page must have the keyboard focus from the start.
  $inFront = Wait-For { [QuilletSmoke]::GetForegroundWindow() -eq $window } 5
  $sent = [bool]$inFront -and (Send-Keys $window "quillet typed")
  $typed = Wait-For { $v = Invoke-Page "document.getElementById('editor').value"; if ($v.ok -like "*quillet typed*") { $v } } 5
  $editor = Invoke-Page "document.getElementById('editor').value.slice(0, 80)"
  Report "keys typed right after the start land in the editor" ($sent -and $null -ne $typed) "window in front: $([bool]$inFront), editor: $($editor | ConvertTo-Json -Compress)"

  $list = Invoke-Page "window.quillet.invoke('list_history')"
  Report "list_history answers an array" ($null -eq $list.error -and $list.ok -is [array]) ($list | ConvertTo-Json -Compress -Depth 5)
  $payload = "{ payload: { action: 'manual', content: 'quillet smoke test', find: '', replace: '', replace_count: 0 } }"
  $saved = Invoke-Page "window.quillet.invoke('save_snapshot', $payload)"
  Report "save_snapshot stores and answers the record" ($saved.ok.content -eq "quillet smoke test") ($saved | ConvertTo-Json -Compress)
  $missing = Invoke-Page "window.quillet.invoke('set_pinned', {})"
  Report "a missing argument is the bridge's error" ($missing.error -like "bridge: *") ($missing | ConvertTo-Json -Compress)
  $unknown = Invoke-Page "window.quillet.invoke('Set_Pinned', { pinned: true })"
  Report "an unknown command is the bridge's error" ($unknown.error -like "bridge: *") ($unknown | ConvertTo-Json -Compress)
  $unpinned = Invoke-Page "window.quillet.invoke('set_pinned', { pinned: false })"
  $pinned = Invoke-Page "window.quillet.invoke('set_pinned', { pinned: true })"
  Report "set_pinned answers null both ways" ($unpinned.PSObject.Properties.Name -contains "ok" -and $null -eq $unpinned.ok -and $null -eq $pinned.ok -and $null -eq $pinned.error)
  $autostart = Invoke-Page "window.quillet.invoke('get_autostart_enabled')"
  Report "get_autostart_enabled answers a boolean" ($autostart.ok -is [bool]) ($autostart | ConvertTo-Json -Compress)
  $flipped = Invoke-Page "window.quillet.invoke('set_autostart_enabled', { enabled: $((-not $autostart.ok).ToString().ToLower()) })"
  $back = Invoke-Page "window.quillet.invoke('set_autostart_enabled', { enabled: $($autostart.ok.ToString().ToLower()) })"
  Report "set_autostart_enabled switches and switches back" ($flipped.ok -eq (-not $autostart.ok) -and $back.ok -eq $autostart.ok) "$($flipped | ConvertTo-Json -Compress) $($back | ConvertTo-Json -Compress)"

  # Built from code points: this file stays ASCII, which every PowerShell reads alike.
  $unicodeText = "quillet smoke " + [char]0x2713 + " " + [char]0x7B2C + [char]0x4E8C + [char]0x884C
  Set-Clipboard -Value $unicodeText
  $clip = Invoke-Page "window.quillet.readClipboardText()"
  Report "Paste reads the clipboard's text" ($clip.ok -eq $unicodeText) ($clip | ConvertTo-Json -Compress)

  $null = Invoke-Page "window.quillet.toggleMaximize()"
  $maximized = Wait-For { [QuilletSmoke]::IsZoomed($window) } 5
  $null = Invoke-Page "window.quillet.toggleMaximize()"
  $restored = Wait-For { -not [QuilletSmoke]::IsZoomed($window) } 5
  Report "toggleMaximize maximizes and restores" ([bool]$maximized -and [bool]$restored)

  $collapsed = Invoke-Page "window.quillet.invoke('collapse_to_edge', { edge: 'float' })"
  $icon = Wait-For {
    $r = New-Object QuilletSmoke+RECT; [void][QuilletSmoke]::GetClientRect($window, [ref]$r)
    $side = [math]::Round(56 * [QuilletSmoke]::GetDpiForWindow($window) / 96)
    if ($r.Right -eq $side -and $r.Bottom -eq $side) { $true }
  } 5
  Report "collapse_to_edge floats the window as the 56 x 56 icon" ($null -eq $collapsed.error -and [bool]$icon) ($collapsed | ConvertTo-Json -Compress)
  $expanded = Invoke-Page "window.quillet.invoke('expand_from_edge')"
  $big = Wait-For {
    $r = New-Object QuilletSmoke+RECT; [void][QuilletSmoke]::GetClientRect($window, [ref]$r)
    if ($r.Right -gt 200) { $true }
  } 5
  Report "expand_from_edge brings the window back" ($null -eq $expanded.error -and [bool]$big) ($expanded | ConvertTo-Json -Compress)

  # A Replace all in a 5 MB text, then the page busy for longer than the engine's patience while a
  # key waits for it: the host asks once whether to wait (the box closes when the page answers)
  # and keeps the page, its text and its state (a mark a reload would lose).
  $lines = 250000
  $busySeconds = 30
  $fillAndReplace = "(() => { window.quilletSmokeMark = true; const set = (id, value) => { const field = document.getElementById(id); " +
    "field.value = value; field.dispatchEvent(new Event('input', { bubbles: true })); }; " +
    "set('editor', 'quillet smoke line a\n'.repeat($lines)); set('findInput', 'line a'); set('replaceInput', 'line b'); " +
    "document.getElementById('replaceAllBtn').click(); " +
    "setTimeout(() => { const end = Date.now() + $busySeconds * 1000; while (Date.now() < end) {} }, 0); " +
    "return document.getElementById('editor').value.length; })()"
  $filled = Invoke-Page $fillAndReplace
  Start-Sleep -Milliseconds 500
  $keyWaiting = Send-Keys $window "{RIGHT}"
  $boxes = @()
  $deadline = (Get-Date).AddSeconds($busySeconds + 5)
  while ((Get-Date) -lt $deadline) {
    $box = [QuilletSmoke]::WindowOf($process.Id, "#32770")
    if ($box -ne [IntPtr]::Zero -and [QuilletSmoke]::IsWindowVisible($box) -and $boxes -notcontains $box) { $boxes += $box }
    Start-Sleep -Milliseconds 250
  }
  $kept = Wait-For {
    $k = Invoke-Page ("(() => { const text = document.getElementById('editor').value; return { mark: window.quilletSmokeMark === true, " +
      "length: text.length, replaced: text.split('line b').length - 1, left: text.split('line a').length - 1 }; })()")
    if ($k.ok.replaced -eq $lines) { $k }
  } 30
  $boxGone = Wait-For { $b = [QuilletSmoke]::WindowOf($process.Id, "#32770"); $b -eq [IntPtr]::Zero -or -not [QuilletSmoke]::IsWindowVisible($b) } 5
  if (-not $boxGone) {
    # TDM_CLICK_BUTTON with Wait, so that the rest of the run has its window back.
    [void][QuilletSmoke]::PostMessage([QuilletSmoke]::WindowOf($process.Id, "#32770"), 0x466, [IntPtr]100, [IntPtr]::Zero)
  }
  Report "a page busy for $busySeconds s asks once whether to wait, and the box goes when it answers" ($keyWaiting -and $boxes.Count -eq 1 -and [bool]$boxGone) "key sent: $keyWaiting, boxes: $($boxes.Count), gone: $([bool]$boxGone)"
  Report "a Replace all in a 5 MB text keeps the page and its text" ($filled.ok -eq 21 * $lines -and $kept.ok.mark -eq $true -and $kept.ok.length -eq 21 * $lines -and $kept.ok.left -eq 0) "filled: $($filled | ConvertTo-Json -Compress), after: $(Invoke-Page "document.getElementById('editor').value.length" | ConvertTo-Json -Compress)"

  $away = Invoke-Page "fetch('http://example.com/').then(() => 'reached', () => 'refused')"
  Report "a request elsewhere is refused" ($away.ok -eq "refused") ($away | ConvertTo-Json -Compress)
  $null = Invoke-Page "(location.href = 'https://example.com/', null)"
  Start-Sleep -Milliseconds 1000
  $where = Invoke-Page "location.origin"
  Report "a navigation elsewhere is cancelled" ($where.ok -eq "http://quillet.localhost") ($where | ConvertTo-Json -Compress)

  # The engine draws the open list in a window of its own, which must come in front of this one
  # that stays on top of the others: seen from the screen, a point just under (or over) the select
  # belongs to another window once the list is open.
  $select = Invoke-Page ("new Promise(done => { document.getElementById('settingsBtn').click(); setTimeout(done, 300); }).then(() => { " +
    "const r = document.getElementById('languageSelect').getBoundingClientRect(); return { x: (r.left + r.right) / 2, " +
    "top: r.top, bottom: r.bottom, scale: devicePixelRatio, focused: document.activeElement.id }; })")
  $origin = [QuilletSmoke]::ClientOrigin($window)
  $x = [int]($origin.X + $select.ok.x * $select.ok.scale)
  $below = [int]($origin.Y + ($select.ok.bottom + 12) * $select.ok.scale)
  $above = [int]($origin.Y + ($select.ok.top - 12) * $select.ok.scale)
  $inWindow = @(@($below, $above) | Where-Object { [QuilletSmoke]::TopWindowAt($x, $_) -eq $window })
  $onTop = [QuilletSmoke]::IsTopmost($window)
  $opened = Send-Keys $window "%{DOWN}"
  $list = Wait-For { $inWindow | Where-Object { [QuilletSmoke]::TopWindowAt($x, $_) -ne $window } | Select-Object -First 1 } 5
  Report "the language list opens in front of the always-on-top window" ($onTop -and $select.ok.focused -eq "languageSelect" -and $inWindow.Count -gt 0 -and $opened -and $null -ne $list) "on top: $onTop, select: $($select | ConvertTo-Json -Compress), points in the window: $($inWindow.Count), keys sent: $opened"
  if ($null -ne $list) { [void](Send-Keys $window "{ESC}") }

  # Copy result with the real keys, then the quit: the engine wrote the clipboard, and what it
  # wrote must outlive the program.
  $result = "quillet copied " + [char]0x2713 + " " + [char]0x7ED3 + [char]0x679C
  $null = Invoke-Page ("(() => { const editor = document.getElementById('editor'); editor.value = " + ($result | ConvertTo-Json) +
    "; editor.dispatchEvent(new Event('input', { bubbles: true })); })()")
  $copyPressed = Send-Keys $window "^{ENTER}"
  $copied = Wait-For { (Get-Clipboard -Raw) -eq $result } 5
  Report "Copy result (Ctrl+Enter) puts the editor's text on the clipboard" ($copyPressed -and [bool]$copied) "keys sent: $copyPressed, clipboard: $(Get-Clipboard -Raw | ConvertTo-Json -Compress)"

  $closing = Invoke-Page "window.quillet.invoke('close_app')"
  Report "close_app answers null" ($null -eq $closing.error) ($closing | ConvertTo-Json -Compress)
  $socket.Dispose()
  $ended = $process.WaitForExit(15000)
  Report "the program ends with status 0" ($ended -and $process.ExitCode -eq 0) "ended: $ended, status: $($process.ExitCode)"
  $left = Get-Clipboard -Raw
  Report "the copied text is still on the clipboard after the program has ended" ($ended -and [bool]$copied -and $left -eq $result) "ended: $ended, clipboard: $($left | ConvertTo-Json -Compress)"
} catch {
  Report "the smoke test ran to its end" $false $_.Exception.Message
} finally {
  if (-not $process.HasExited) { Stop-Process -Id $process.Id -Force }
}

# The installer over a running Quillet asks it to quit through its normal quit, then replaces its
# files. Their times are set far back while nothing holds them: the installer writes its own.
if (-not $Setup) {
  Write-Host "SKIP  installing over a running Quillet (give the installer with -Setup)"
} else {
  $folder = Split-Path (Resolve-Path $Exe).Path  # the installer takes only a full path after /D=
  $files = @(@("quillet.exe", "WebView2Loader.dll") | ForEach-Object { Join-Path $folder $_ } | Where-Object { Test-Path $_ })
  $marker = New-Object DateTime 2001, 1, 1, 0, 0, 0, ([DateTimeKind]::Utc)
  $running = $null
  try {
    foreach ($file in $files) { [IO.File]::SetLastWriteTimeUtc($file, $marker) }
    $running = Start-Process -FilePath $Exe -PassThru
    $null = $running.Handle
    $shown = Wait-For { $h = [QuilletSmoke]::WindowOf($running.Id, "Quillet"); if ($h -ne [IntPtr]::Zero) { $h } }
    Start-Sleep -Seconds 3  # the page loads, so that it can store its last words
    $installer = Start-Process -FilePath $Setup -ArgumentList "/S /D=$folder" -PassThru
    $null = $installer.Handle
    $installed = $installer.WaitForExit(120000)
    $quit = $running.WaitForExit(1000)
    $replaced = @($files | Where-Object { (Get-Item $_).LastWriteTimeUtc -ne $marker })
    Report "installing over a running Quillet quits it with 0, replaces its files and ends with 0" ($null -ne $shown -and $installed -and $installer.ExitCode -eq 0 -and $quit -and $running.ExitCode -eq 0 -and $replaced.Count -eq $files.Count) "window: $($null -ne $shown), installer ended: $installed, status: $($installer.ExitCode); Quillet ended: $quit, status: $($running.ExitCode); replaced $($replaced.Count) of $($files.Count) files"
  } catch {
    Report "installing over a running Quillet ran to its end" $false $_.Exception.Message
  } finally {
    if ($null -ne $running -and -not $running.HasExited) { Stop-Process -Id $running.Id -Force }
  }
}

Write-Host "$($script:passed) passed, $($script:failed) failed"
if ($script:failed -gt 0) { exit 1 }
exit 0
