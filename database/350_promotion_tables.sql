/****** Promotion tables: rebuilt whole by the promotion import, read by the registers ******/
-- Keys are given by the insert as the table's highest key plus one, except in
-- POS_PROMOSYON_SUBE, whose key is an identity. No foreign keys: the insert
-- alone keeps the links.
CREATE TABLE IF NOT EXISTS POS_PROMOSYON (
  ID int NOT NULL CONSTRAINT PK_POS_PROMOSYON PRIMARY KEY,
  PeriodID int NOT NULL,
  Havuz_Num tinyint NULL,
  Oncelik int NULL,
  TipID int NULL,
  Aciklama varchar(50) NULL,
  Kod varchar(10) NULL,
  Tanim varchar(50) NULL,
  Max_Calisma tinyint NULL,
  Max_Kullanma tinyint NULL,
  Uygulama_Asamasi tinyint NULL,
  Belge_Toplami_Secimi tinyint NULL,
  Kullanim_Sekli tinyint NULL,
  Secim_Flags bigint NULL,
  Aktif boolean NULL,
  Kasiyer_Aciklama text NULL
)
GO
/****** Later columns of POS_PROMOSYON, added to older databases too ******/
ALTER TABLE POS_PROMOSYON
  ADD COLUMN IF NOT EXISTS Max_Limit numeric(18,2) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_1 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_2 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_3 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_4 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_5 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_6 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_7 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Bilgi_Satir_8 varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Kasiyeri_Bilgilendir boolean NULL,
  ADD COLUMN IF NOT EXISTS Kasiyeri_Uyar boolean NULL
GO
/****** Object:  Table POS_PROMOSYON_PERIOD ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_PERIOD (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_PERIOD PRIMARY KEY,
  Aciklama varchar(20) NULL,
  Baslama_Tarihi timestamp(3) NULL,
  Sonlanma_Tarihi timestamp(3) NULL,
  Baslama_Saati timestamp(3) NULL,
  Sonlanma_Saati timestamp(3) NULL,
  Calisma_Gunleri varchar(7) NULL
)
GO
/****** Object:  Table POS_PROMOSYON_TIP ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_TIP (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_TIP PRIMARY KEY,
  Aciklama varchar(20) NULL,
  Kayit_Tipi tinyint NULL,
  Kayit_Alt_Tipi tinyint NULL,
  Parametre1 varchar(50) NULL,
  Parametre2 varchar(50) NULL,
  Parametre3 varchar(50) NULL
)
GO
/****** Object:  Table POS_PROMOSYON_TIP_DETAY ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_TIP_DETAY (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_TIP_DETAY PRIMARY KEY,
  PromosyonID int NOT NULL,
  Min_Miktar numeric(18,4) NULL,
  Indirim numeric(18,4) NULL,
  Havuz_Param tinyint NULL
)
GO
/****** Object:  Table POS_PROMOSYON_URUNKOSUL ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_URUNKOSUL (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_URUNKOSUL PRIMARY KEY,
  ParentID int NULL,
  PromosyonId int NULL,
  Aciklama varchar(20) NULL,
  Min_Adet smallint NULL,
  Min_Tutar numeric(18,4) NULL,
  IsAdetTutar boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNKOSUL_IsAdetTutar DEFAULT false
)
GO
/****** Object:  Table POS_PROMOSYON_URUNKOSUL_DETAY ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_URUNKOSUL_DETAY (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_KOSUL_DETAY PRIMARY KEY,
  KosulPaketID int NOT NULL,
  Kayit_Tipi tinyint NULL,
  Kayit_Degeri varchar(50) NULL,
  Havuz_Param tinyint NULL,
  Min_Adet smallint NULL,
  Min_Tutar numeric(18,4) NULL
)
GO
ALTER TABLE POS_PROMOSYON_URUNKOSUL_DETAY
  ADD COLUMN IF NOT EXISTS Kriter2_Aktif boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNKOSUL_DETAY_Kriter2_Aktif DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter2_Negatif_Flag boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNKOSUL_DETAY_Kriter2_Negatif_Flag DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter2_Kayit_Tipi tinyint NULL,
  ADD COLUMN IF NOT EXISTS Kriter2_Kayit_Deger varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Kriter3_Aktif boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNKOSUL_DETAY_Kriter3_Aktif DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter3_Negatif_Flag boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNKOSUL_DETAY_Kriter3_Negatif_Flag DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter3_Kayit_Tipi tinyint NULL,
  ADD COLUMN IF NOT EXISTS Kriter3_Kayit_Deger varchar(50) NULL
GO
/****** Object:  Table POS_PROMOSYON_URUNPAKET ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_URUNPAKET (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_URUNPAKET PRIMARY KEY,
  PromosyonID int NOT NULL,
  Aciklama varchar(20) NULL,
  Limit_Tip tinyint NOT NULL,
  "LIMIT" numeric(15,2) NOT NULL
)
GO
/****** Object:  Table POS_PROMOSYON_URUNPAKET_DETAY ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_URUNPAKET_DETAY (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_URUNPAKET_DETAY PRIMARY KEY,
  UrunPaketID int NOT NULL,
  Kayit_Tipi tinyint NULL,
  Kayit_Degeri varchar(50) NULL,
  Min_Limit numeric(15,2) NULL,
  Max_Limit numeric(15,2) NULL,
  Havuz_Param tinyint NULL,
  Genel_Kriteri_Yoksay boolean NULL,
  Yeni_Kriter numeric(15,2) NULL
)
GO
ALTER TABLE POS_PROMOSYON_URUNPAKET_DETAY
  ADD COLUMN IF NOT EXISTS Kriter2_Aktif boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNPAKET_DETAY_Kriter2_Aktif DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter2_Negatif_Flag boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNPAKET_DETAY_Kriter2_Negatif_Flag DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter2_Kayit_Tipi tinyint NULL,
  ADD COLUMN IF NOT EXISTS Kriter2_Kayit_Deger varchar(50) NULL,
  ADD COLUMN IF NOT EXISTS Kriter3_Aktif boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNPAKET_DETAY_Kriter3_Aktif DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter3_Negatif_Flag boolean NULL CONSTRAINT DF_POS_PROMOSYON_URUNPAKET_DETAY_Kriter3_Negatif_Flag DEFAULT false,
  ADD COLUMN IF NOT EXISTS Kriter3_Kayit_Tipi tinyint NULL,
  ADD COLUMN IF NOT EXISTS Kriter3_Kayit_Deger varchar(50) NULL
GO
/****** Object:  Table POS_PROMOSYON_MUSTERI ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_MUSTERI (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_MUSTERI PRIMARY KEY,
  PromosyonID int NOT NULL,
  Kayit_Tipi tinyint NULL,
  Kayit_Alt_Tipi tinyint NULL,
  Kayit_Degeri varchar(50) NULL,
  Operator tinyint NULL,
  Promosyon_Calissin boolean NULL
)
GO
/****** Object:  Table POS_PROMOSYON_SUBE ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_SUBE (
  ID int GENERATED BY DEFAULT AS IDENTITY CONSTRAINT PK_POS_PROMOSYON_SUBE PRIMARY KEY,
  PromosyonID int NULL,
  SubeID smallint NULL,
  Kayit_Tarihi timestamp(3) NULL CONSTRAINT DF_POS_PROMOSYON_SUBE_Kayit_Tarihi DEFAULT GETDATE(),
  SERVERCOMPANYID smallint NULL
)
GO
/****** Object:  Table POS_PROMOSYON_ODEME ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_ODEME (
  ID int NOT NULL CONSTRAINT PK_PROMOSYON_ODEME PRIMARY KEY,
  PromosyonId int NOT NULL,
  Tus_No int NULL,
  Taksit tinyint NULL,
  Aciklama varchar(50) NULL,
  Miktar_Tip tinyint NULL,
  Min_Miktar numeric(15,4) NULL
)
GO
/****** Object:  Table POS_PROMOSYON_BIRLESTIRME ******/
CREATE TABLE IF NOT EXISTS POS_PROMOSYON_BIRLESTIRME (
  ID int NOT NULL CONSTRAINT PK_POS_PROMOSYON_NONEXEC PRIMARY KEY,
  PromosyonId int NOT NULL,
  NonExec_PromosyonId int NOT NULL
)
GO
