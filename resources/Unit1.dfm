object Form1: TForm1
  Left = 289
  Top = 124
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = 'К И Р П А Л - 1.0'
  ClientHeight = 470
  ClientWidth = 390
  Color = clGray
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Icon.Data = {MAINICON}
  OldCreateOrder = False
  OnDestroy = FormDestroy
  OnKeyDown = FormKeyDown
  PixelsPerInch = 96
  TextHeight = 13
  object Image2: TImage
    Left = 0
    Top = 0
    Width = 390
    Height = 470
    Align = alClient
    Picture.Data = {BACKGROUND}
    Stretch = True
  end
  object SpeedButton1: TSpeedButton
    Left = 315
    Top = 208
    Width = 74
    Height = 22
    Caption = 'НОВАЯ ИГРА'
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSkyBlue
    Font.Height = -11
    Font.Name = 'Comic Sans MS'
    Font.Style = [fsBold]
    ParentFont = False
    OnClick = SpeedButton1Click
  end
  object SpeedButton2: TSpeedButton
    Left = 315
    Top = 232
    Width = 74
    Height = 22
    Caption = 'ПАУЗА'
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSkyBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    Visible = False
    OnClick = SpeedButton2Click
  end
  object Bevel2: TBevel
    Left = 312
    Top = 104
    Width = 81
    Height = 10
    Shape = bsBottomLine
  end
  object Label1: TLabel
    Left = 312
    Top = 120
    Width = 41
    Height = 17
    Alignment = taCenter
    AutoSize = False
    Caption = 'Очки'
    Color = clNone
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clAqua
    Font.Height = -13
    Font.Name = 'Comic Sans MS'
    Font.Style = []
    ParentColor = False
    ParentFont = False
    Transparent = True
  end
  object Bevel1: TBevel
    Left = 311
    Top = 136
    Width = 81
    Height = 10
    Shape = bsBottomLine
  end
  object Label2: TLabel
    Left = 344
    Top = 120
    Width = 49
    Height = 17
    Alignment = taCenter
    AutoSize = False
    Caption = '0'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clLime
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object Bevel3: TBevel
    Left = 311
    Top = 192
    Width = 81
    Height = 10
    Shape = bsBottomLine
  end
  object Label3: TLabel
    Left = 312
    Top = 152
    Width = 65
    Height = 13
    Alignment = taCenter
    AutoSize = False
    Caption = 'Уровень'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clAqua
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object Label4: TLabel
    Left = 368
    Top = 152
    Width = 24
    Height = 13
    Alignment = taCenter
    AutoSize = False
    Caption = '1'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clLime
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object SpeedButton3: TSpeedButton
    Left = 328
    Top = 172
    Width = 23
    Height = 22
    Caption = '<'
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clYellow
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    OnClick = SpeedButton3Click
  end
  object SpeedButton4: TSpeedButton
    Left = 352
    Top = 172
    Width = 23
    Height = 22
    Caption = '>'
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clYellow
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    OnClick = SpeedButton4Click
  end
  object SpeedButton5: TSpeedButton
    Left = 315
    Top = 8
    Width = 74
    Height = 22
    Caption = '?'
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSkyBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    OnClick = SpeedButton5Click
  end
  object Bevel4: TBevel
    Left = 309
    Top = 24
    Width = 81
    Height = 10
    Shape = bsBottomLine
  end
  object Panel1: TPanel
    Left = 8
    Top = 8
    Width = 304
    Height = 454
    BevelOuter = bvNone
    BorderStyle = bsSingle
    Color = clGray
    TabOrder = 0
  end
  object Panel2: TPanel
    Left = 320
    Top = 40
    Width = 65
    Height = 65
    BevelOuter = bvNone
    BorderStyle = bsSingle
    Color = clBlack
    TabOrder = 1
    object Image1: TImage
      Left = 0
      Top = 0
      Width = 61
      Height = 61
      Align = alClient
      Transparent = True
    end
  end
  object ImageList1: TImageList
    Height = 15
    Width = 15
    AllocBy = 4
    BkColor = clNone
    Masked = True
    Bitmap = {TILES}
    ImageCount = 8
  end
  object Timer1: TTimer
    Enabled = False
    OnTimer = Timer1Timer
  end
end
