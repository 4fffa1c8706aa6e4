<#
.SYNOPSIS
  Checks an installed Quillet on Windows 10 or 11 with the Microsoft Edge WebView2 Runtime:
  the parts that no Linux machine can run (the web view itself).

.DESCRIPTION
  Starts quillet.exe with the web view's remote debugging open on this machine's loopback
  address only, then checks, printing PASS or FAIL for each:
    - the window exists, is titled "Quillet", and the page has loaded (window.quillet is there);
    - the tray icon is in the notification area;
    - each of the eight commands answers through the page, and the window services work
      (Paste reads the clipboard, the maximize toggle, the float and expand shapes);
    - a request elsewhere is refused, and the page shows nothing but itself;
    - close_app ends the program with status 0.
  It ends with "N passed, N failed" and exits with 1 when anything failed.

  It changes nothing lasting but one snapshot "quillet smoke test" in your history (the
  history cannot be moved elsewhere for a run), and it puts the launch-at-sign-in setting back
  as it found it. Close any running Quillet first.

.PARAMETER Exe
  The installed quillet.exe; by default the first found under Program Files or
  %LOCALAPPDATA%\Programs.

.EXAMPLE
  powershell -ExecutionPolicy Bypass -File windows-smoke.ps1
#>
param(
  [string]$Exe = "",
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
using System.Runtime.InteropServices;
using System.Text;
public static class QuilletSmoke {
  [StructLayout(LayoutKind.Sequential)] public struct RECT { public int Left, Top, Right, Bottom; }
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

# The web view reads its extra arguments from the environment: remote debugging, for this run.
$env:WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS = "--remote-debugging-address=127.0.0.1 --remote-debugging-port=$Port"
$process = Start-Process -FilePath $Exe -PassThru
Remove-Item Env:WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS

function Wait-For([scriptblock]$condition, [int]$seconds = 20) {
  $deadline = (Get-Date).AddSeconds($seconds)
  while ((Get-Date) -lt $deadline) {
    try { $value = & $condition; if ($value) { return $value } } catch {}
    Start-Sleep -Milliseconds 250
  }
  return $null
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

  $away = Invoke-Page "fetch('http://example.com/').then(() => 'reached', () => 'refused')"
  Report "a request elsewhere is refused" ($away.ok -eq "refused") ($away | ConvertTo-Json -Compress)
  $null = Invoke-Page "(location.href = 'https://example.com/', null)"
  Start-Sleep -Milliseconds 1000
  $where = Invoke-Page "location.origin"
  Report "a navigation elsewhere is cancelled" ($where.ok -eq "http://quillet.localhost") ($where | ConvertTo-Json -Compress)

  $closing = Invoke-Page "window.quillet.invoke('close_app')"
  Report "close_app answers null" ($null -eq $closing.error) ($closing | ConvertTo-Json -Compress)
  $socket.Dispose()
  $ended = $process.WaitForExit(15000)
  Report "the program ends with status 0" ($ended -and $process.ExitCode -eq 0) "ended: $ended, status: $($process.ExitCode)"
} catch {
  Report "the smoke test ran to its end" $false $_.Exception.Message
} finally {
  if (-not $process.HasExited) { Stop-Process -Id $process.Id -Force }
}

Write-Host "$($script:passed) passed, $($script:failed) failed"
if ($script:failed -gt 0) { exit 1 }
exit 0
